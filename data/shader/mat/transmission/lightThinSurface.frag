// A thin translucent surface in the light pass: what lies behind it (the background texture,
// blurred by the scatter) and the light from its back side (the lights behind it and the sky's
// harmonics around the reversed normal), mixed by the scatter and coloured by the translucency.
#include "../matcommon.h"

MAT_TEXTURE2D(tThinSurfaceBackground);
uniform float2 uThinSurfacePixelSize;
uniform float4x4 uThinSurfaceViewProjection;
uniform float uThinSurfaceMaxLOD;
uniform float uThinSurfaceDither;
uniform float4 uThinSurfaceSH[9];

void ThinSurfaceLight(inout MaterialState s)
{
  float2 jitter = (uThinSurfaceDither - 0.5) * uThinSurfacePixelSize;
  float lod = max(uThinSurfaceMaxLOD + 4.0, 0.0) * uThinSurfaceScatter;
  float3 behind = MAT_TEX2DLOD(tThinSurfaceBackground, s.screenCoord + jitter, lod).rgb;
  float3 n = -s.normal;
  float3 c = uThinSurfaceSH[0].rgb + uThinSurfaceSH[1].rgb * n.y + uThinSurfaceSH[2].rgb * n.z +
             uThinSurfaceSH[3].rgb * n.x + uThinSurfaceSH[4].rgb * n.x * n.y + uThinSurfaceSH[5].rgb * n.y * n.z +
             uThinSurfaceSH[6].rgb * (3.0 * n.z * n.z - 1.0) + uThinSurfaceSH[7].rgb * n.x * n.z +
             uThinSurfaceSH[8].rgb * (n.x * n.x - n.y * n.y);
  s.transmittedLight += ThinSurfaceColor(s) * lerp(behind, max(c, 0.0), uThinSurfaceScatter);
}

float3 ThinSurfaceBackLight(MaterialState s, float3 p_light)
{
  return ThinSurfaceColor(s) * (saturate(dot(-s.normal, p_light)) * uThinSurfaceScatter);
}

#define MATERIAL_TRANSMISSION(s) ThinSurfaceLight(s)
#define MATERIAL_TRANSMISSION_LIGHT(s, v, l) ThinSurfaceBackLight(s, l)
