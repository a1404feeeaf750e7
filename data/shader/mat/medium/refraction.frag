// The refractive medium in the traced passes: extinction per scene unit from the tint and the
// depth, and the scattering coefficient with its anisotropy.
#include "../matcommon.h"

MAT_MAP(tMediumDepth);
uniform int uMediumDepthMapGrayscale;
uniform float uMediumDepth;
uniform float4 uMediumScatter;
MAT_MAP(tMediumScatter);
uniform int uMediumScatterMapGrayscale;

float3 MediumTraceExtinction(MaterialState s, float3 p_tint)
{
  float4 texel = MAT_MAP2D(tMediumDepth, s.texCoord);
  float depth = uMediumDepth * (uMediumDepthMapGrayscale != 0 ? texel.r : dot(texel.rgb, float3(0.3333, 0.3333, 0.3333)));
  return depth > 0.0 ? -log(max(p_tint, float3(1e-4, 1e-4, 1e-4))) / depth : float3(0.0, 0.0, 0.0);
}

float4 MediumTraceScatter(MaterialState s)
{
  float3 texel = MAT_MAP2D(tMediumScatter, s.texCoord).rgb;
  if (uMediumScatterMapGrayscale != 0) texel = texel.rrr;
  return float4(texel * uMediumScatter.rgb, uMediumScatter.w);
}
