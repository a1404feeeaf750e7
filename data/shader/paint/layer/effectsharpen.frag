// The sharpen adjustment: an unsharp mask of the content below (tTexture). The local mean is a
// symmetric ring of eight samples at uRadius (texture units) around the centre, weighted so that
// the weights sum to 1; the result is x + uAmount * (x - mean), so a constant stays constant and
// amount 0 gives the input back (two-component grey values as (value, alpha), layerSourceValue).
// Alpha is kept; the result is blended through the layer's stage.
// With uIslandTaps set, ring samples whose texel lies outside the UV islands (tGBufferFlags, the
// project's G-buffer of the target's size) are left out and the remaining weights renormalised,
// so an island is sharpened from its own texels alone and a flat island stays flat to its border;
// texels outside the islands keep their input.
#include "layerblend.h"

USE_TEXTURE2D(tTexture);
USE_TEXTURE2D_NOSAMPLER(tGBufferFlags);

uniform float uRadius;
uniform float uAmount;
uniform float uLOD;
uniform int uIslandTaps;

// Samples stay inside the target: texels beyond its border repeat the edge.
float4 sharpenSample(float2 p_uv, float p_lod)
{
  float2 inset = 0.5 / uOutputSize;
  return layerSourceValue(texture2DLod(tTexture, clamp(p_uv, inset, float2(1.0, 1.0) - inset), p_lod));
}

// Whether the texel under a texture position is part of a UV island.
bool sharpenOnIsland(float2 p_uv)
{
  if (uIslandTaps == 0) return true;
  int2 size = int2(uOutputSize);
  int2 p = clamp(int2(floor(p_uv * uOutputSize)), int2(0, 0), size - int2(1, 1));
  return imageLoad(tGBufferFlags, p).x > 0.75;
}

float4 sharpenValue(float2 p_uv)
{
  float4 centre = sharpenSample(p_uv, 0.0);
  float2 r = float2(uRadius, uRadius * uOutputSize.x / max(uOutputSize.y, 1.0));
  float2 d = r * 0.70710678;
  float2 offsets[8] = {float2(r.x, 0.0), -float2(r.x, 0.0), float2(0.0, r.y), -float2(0.0, r.y),
                       d, -d, float2(d.x, -d.y), float2(-d.x, d.y)};
  float4 mean = centre * 0.25;
  float weights = 0.25;
  // Off the islands there is no surface to sharpen: the (padded) input stays as it is, so the
  // texels that filtering reads beside an island edge keep matching it.
  if (!sharpenOnIsland(p_uv)) return centre;
  HINT_UNROLL
  for (int k = 0; k < 8; ++k) {
    float w = k < 4 ? 0.125 : 0.0625;
    float2 t = p_uv + offsets[k];
    if (!sharpenOnIsland(t)) continue;
    mean += sharpenSample(t, uLOD) * w;
    weights += w;
  }
  mean /= weights;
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
