// The invert adjustment: each colour component of the content below (tTexture) becomes 1 - x
// on the values the adjustments work on (effectstored.h), alpha kept; the result is blended through the layer's stage
// (layerAdjustmentComposite).
#include "layerblend.h"
#include "effectstored.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);

float4 invertValue(float4 x)
{
  float3 v = effectPassToAdjusted(x.xyz);
  return float4(effectAdjustedToPass(float3(1.0, 1.0, 1.0) - v), x.w);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 x;
  LAYER_FETCH(tTexture, texel, x)
  float4 below = layerAdjustmentInput(x);
  OUT_COLOR0 = layerAdjustmentComposite(below, invertValue(below), texel);
}
