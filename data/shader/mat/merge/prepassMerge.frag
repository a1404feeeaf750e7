// Prepass: the surface into the prepass targets (encodings in prepass.h).
#include "../matcommon.h"
#include "../prepass.h"

uniform int uPrepassHasReflection;
uniform int uPrepassHasDiffusion;
uniform int uShadingComponents;

void MergePrepass(MaterialState s, float4 p_fragCoord, out float4 r_normal, out float4 r_depth, out float4 r_vertex,
                  out float4 r_reflectivity, out float4 r_albedo)
{
  r_normal = float4(prepassEncodeNormal(s.normal), s.gloss, 1.0);
  r_depth = float4(length(s.position), 0.0, 0.0, 0.0);
  r_vertex = float4(s.position, 1.0);
  float3 reflectivity = uPrepassHasReflection != 0 ? s.reflectivity : float3(0.0, 0.0, 0.0);
  r_reflectivity = prepassEncodeColor(reflectivity, s.gloss);
  r_albedo = prepassEncodeColor(s.albedo, uPrepassHasDiffusion != 0 ? 1.0 : 0.0);
}
