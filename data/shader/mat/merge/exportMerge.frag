// Export pass: the material's maps in texture space, eight targets of four bytes each:
//   0 albedo, opacity              1 reflectivity, gloss
//   2 tangent-space normal, occlusion
//   3 emission, 1                  4 subsurface scatter colour, 1
//   5 translucency, 1              6 fuzz or sheen colour, refraction mask
//   7 anisotropy direction (tangent space, x and y as 0.5 + 0.5 d), 1
// The colours (albedo, reflectivity, emission, scatter, translucency, sheen) are stored sRGB
// encoded, as colour images are; normals, directions and the fourth bytes as they are.
#include "../matcommon.h"

float3 exportSRGB(float3 p_linear)
{
  float3 c = saturate(p_linear);
  float3 low = c * 12.92;
  float3 high = 1.055 * pow(max(c, float3(0.0031308, 0.0031308, 0.0031308)), float3(1.0 / 2.4, 1.0 / 2.4, 1.0 / 2.4)) - 0.055;
  return float3(c.x <= 0.0031308 ? low.x : high.x, c.y <= 0.0031308 ? low.y : high.y, c.z <= 0.0031308 ? low.z : high.z);
}

void MergeExport(MaterialState s, out float4 r_albedo, out float4 r_reflectivity, out float4 r_normal,
                 out float4 r_emission, out float4 r_scatter, out float4 r_translucency, out float4 r_sheen,
                 out float4 r_aniso)
{
  float3 n = normalize(float3(dot(s.normal, s.tangent), dot(s.normal, s.bitangent), dot(s.normal, cross(s.tangent, s.bitangent))));
  r_albedo = float4(exportSRGB(s.albedo), saturate(s.alpha));
  r_reflectivity = float4(exportSRGB(s.reflectivity), saturate(s.gloss));
  r_normal = float4(n * 0.5 + 0.5, saturate(s.occlusion));
  r_emission = float4(exportSRGB(s.emission), 1.0);
  r_scatter = float4(exportSRGB(s.scatterColor), 1.0);
  r_translucency = float4(exportSRGB(s.translucencyColor), 1.0);
  r_sheen = float4(exportSRGB(s.sheenColor), saturate(s.refractionMask));
  float2 d = length(s.anisoDirection.xy) > 1e-6 ? normalize(s.anisoDirection.xy) : float2(1.0, 0.0);
  r_aniso = float4(d * 0.5 + 0.5, 0.5, 1.0);
}
