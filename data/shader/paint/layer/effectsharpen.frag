// The sharpen adjustment: an unsharp mask of the content below (tTexture). The local mean is a
// symmetric ring of eight samples at uRadius (texture units) around the centre, weighted so that
// the weights sum to 1; the result is x + uAmount * (x - mean), so a constant stays constant and
// amount 0 gives the input back (two-component grey values as (value, alpha), layerSourceValue).
// Alpha is kept; the result is blended through the layer's stage.
#include "layerblend.h"

USE_TEXTURE2D(tTexture);

uniform float uRadius;
uniform float uAmount;
uniform float uLOD;

// Samples stay inside the target: texels beyond its border repeat the edge.
float4 sharpenSample(float2 p_uv, float p_lod)
{
  float2 inset = 0.5 / uOutputSize;
  return layerSourceValue(texture2DLod(tTexture, clamp(p_uv, inset, float2(1.0, 1.0) - inset), p_lod));
}

float4 sharpenValue(float2 p_uv)
{
  float4 centre = sharpenSample(p_uv, 0.0);
  float2 r = float2(uRadius, uRadius * uOutputSize.x / max(uOutputSize.y, 1.0));
  float4 mean = centre * 0.25;
  mean += (sharpenSample(p_uv + float2(r.x, 0.0), uLOD) + sharpenSample(p_uv - float2(r.x, 0.0), uLOD) +
           sharpenSample(p_uv + float2(0.0, r.y), uLOD) + sharpenSample(p_uv - float2(0.0, r.y), uLOD)) *
          0.125;
  float2 d = r * 0.70710678;
  mean += (sharpenSample(p_uv + d, uLOD) + sharpenSample(p_uv - d, uLOD) +
           sharpenSample(p_uv + float2(d.x, -d.y), uLOD) + sharpenSample(p_uv + float2(-d.x, d.y), uLOD)) *
          0.0625;
  float3 value = centre.xyz + uAmount * (centre.xyz - mean.xyz);
  if (uOutputIsFloat == 0) value = saturate(value);
  return float4(value, centre.w);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float2 uv = (float2(texel) + 0.5) / uOutputSize;
  float4 sharpened = sharpenValue(uv);
  OUT_COLOR0 = layerStoreAlpha(layerComposite(float4(sharpened.xyz, 1.0), texel), sharpened.w);
}
