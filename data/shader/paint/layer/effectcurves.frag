// The colour table adjustments (curves, levels) on the content below (tCurvesInput), on its
// stored values: each output component is the 256 x 1 table tColorLUT read at the component's
// own input value, at texel centres with linear filtering between entries, so an input of
// i / 255 reads entry i exactly. The result is blended through the layer's stage.
#include "layerblend.h"
#include "effectstored.h"

USE_TEXTURE2D_NOSAMPLER(tCurvesInput);
USE_TEXTURE2D(tColorLUT);

// Entry i sits at the centre of texel i: u = (255 v + 0.5) / 256, filtered linearly between
// neighbouring entries by the table's sampler (clamped along the width).
float4 tableAt(float p_value)
{
  return texture2D(tColorLUT, float2((saturate(p_value) * 255.0 + 0.5) / 256.0, 0.5));
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 x;
  LAYER_FETCH(tCurvesInput, texel, x)
  float3 c = effectPassToStored(x.xyz);
  float3 mapped = float3(tableAt(c.x).x, tableAt(c.y).y, tableAt(c.z).z);
  float alpha = tableAt(x.w).w;
  float4 value = layerComposite(float4(effectStoredToPass(mapped), 1.0), texel);
  value.w = alpha;
  OUT_COLOR0 = value;
}
