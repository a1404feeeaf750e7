// Subsurface scattering in the light pass: the diffuse light spread below the surface, read
// from the scatter buffer the scatter prepass filled (its alpha says where it holds light);
// without it the surface's own diffuse light in the scatter colour. Translucency adds the
// lights behind the surface; the fuzz layer brightens grazing angles.
#include "../matcommon.h"

MAT_TEXTURE2D(tScatterBuffer);

float3 SubsurfaceEnvironment(MaterialState s, float3 p_view)
{
  float4 buffer = MAT_TEX2DLOD(tScatterBuffer, s.screenCoord, 0.0);
  float3 local = s.diffuseLight * s.albedo * lerp(float3(1.0, 1.0, 1.0), SubsurfaceScatterColor(s), 0.25);
  float3 spread = lerp(local, buffer.rgb * s.albedo, saturate(buffer.a));
  float rim = pow(1.0 - saturate(dot(s.normal, p_view)), 4.0);
  return spread + SubsurfaceFuzz(s) * s.diffuseLight * rim * 0.25;
}

#define MATERIAL_TRANSMISSION_ENV(s, v) SubsurfaceEnvironment(s, v)
#define MATERIAL_TRANSMISSION_LIGHT(s, v, l) SubsurfaceTranslucency(s, l)
