// Component view: one component of the shading per view mode (uComponentMode); the Gray and
// Untextured views are lit by the sky's diffuse harmonics and the GGX environment samples.
#include "../matcommon.h"

uniform float4 uDiffuseLightSphere[9];
uniform float uReflectionBrightness;
uniform int uComponentMode;
uniform int uComponentData;
uniform float4 uComponentScalar0;
uniform float4 uComponentScalar1;
uniform float4x4 uComponentMat;

float3 componentDiffuseSphere(float3 n)
{
  float3 c = uDiffuseLightSphere[0].rgb + uDiffuseLightSphere[1].rgb * n.y + uDiffuseLightSphere[2].rgb * n.z +
             uDiffuseLightSphere[3].rgb * n.x + uDiffuseLightSphere[4].rgb * n.x * n.y +
             uDiffuseLightSphere[5].rgb * n.y * n.z + uDiffuseLightSphere[6].rgb * (3.0 * n.z * n.z - 1.0) +
             uDiffuseLightSphere[7].rgb * n.x * n.z + uDiffuseLightSphere[8].rgb * (n.x * n.x - n.y * n.y);
  return max(c, 0.0);
}

// Ordered dither of half an 8-bit step either way, so that smooth gradients saved in 8 bits do
// not band.
float componentDither(MaterialState s)
{
  uint2 p = uint2(s.screenCoord / max(uScreenTexCoordScaleBias.xy, float2(1e-9, 1e-9))) & 3u;
  const float kMatrix[16] = {0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0};
  return ((kMatrix[p.y * 4u + p.x] + 0.5) / 16.0 - 0.5) / 255.0;
}

// p_geometricNormal: the interpolated vertex normal, before any map of the material bent it.
float4 MergeComponentView(MaterialState s, float3 p_geometricNormal)
{
  // uComponentMode is the view mode. Gray (2) lights a neutral grey dielectric with the
  // surface's normals and gloss in sky space; Untextured (3) lights the same dielectric with
  // the mesh's own normals at a middle gloss, so that no map of the material shows; the other
  // modes show one value of the surface.
  float3 color = float3(0.0, 0.0, 0.0);
  if (uComponentMode == 2 || uComponentMode == 3)
  {
    float3 view = normalize(uLightSpaceCameraPosition.xyz - s.position * uLightSpaceCameraPosition.w);
    float3 grey = float3(0.5, 0.5, 0.5);
    float3 n = uComponentMode == 3 ? normalize(p_geometricNormal) : s.normal;
    float gloss = uComponentMode == 3 ? 0.5 : s.gloss;
    float3 diffuse = DiffusionLambertianEnv(grey, componentDiffuseSphere(n));
    color = diffuse + ReflectionGGXEnv(n, view, float3(0.04, 0.04, 0.04), gloss) * uReflectionBrightness;
  }
  // Alpha mask: white wherever the surface is drawn (cutout and dither have dropped the rest).
  else if (uComponentMode == 5) return float4(1.0, 1.0, 1.0, 1.0);
  // Depth: the distance from the camera along its axis, normalised (uComponentData) to the scene
  // box's bounding sphere (0), to the box itself (1), or left in scene units (2). uComponentMat is
  // the view matrix: its third row takes a point to its coordinate along the camera's back axis,
  // the one the box's range (uComponentScalar0.xy) was measured on.
  else if (uComponentMode == 6)
  {
    float along = mul(uComponentMat, float4(s.position, 0.0)).z;
    float t;
    if (uComponentData == 2) t = -mul(uComponentMat, float4(s.position, 1.0)).z;
    else if (uComponentData == 1)
      t = saturate((uComponentScalar0.y - along) / max(uComponentScalar0.y - uComponentScalar0.x, 1e-6));
    else
    {
      float centre = 0.5 * (uComponentScalar0.x + uComponentScalar0.y);
      t = saturate((centre + uComponentScalar0.z - along) / max(2.0 * uComponentScalar0.z, 1e-6));
    }
    if (uComponentScalar0.w > 0.5 && uComponentData != 2) t = saturate(t + componentDither(s));
    color = float3(t, t, t);
  }
  // Incidence: the cosine between the surface normal and the direction to the eye (world space).
  else if (uComponentMode == 7)
  {
    float3 view = normalize(uLightSpaceCameraPosition.xyz - s.position * uLightSpaceCameraPosition.w);
    float c = saturate(dot(normalize(s.normal), view));
    color = float3(c, c, c);
  }
  // Normals in the chosen space (uComponentData): 0 the object's (through the model matrix's
  // transpose, the inverse of the inverse transpose that brought them to world space), 1 the
  // surface's tangent frame, 2 the camera's (uComponentMat); then the axis flips.
  else if (uComponentMode == 8)
  {
    float3 n;
    if (uComponentData == 0) n = normalize(mul(float4(s.normal, 0.0), uModelLightMatrix).xyz);
    else if (uComponentData == 1)
      n = normalize(float3(dot(s.normal, s.tangent), dot(s.normal, s.bitangent), dot(s.normal, cross(s.tangent, s.bitangent))));
    else n = mul(uComponentMat, float4(s.normal, 0.0)).xyz;
    color = (n * uComponentScalar0.xyz) * 0.5 + 0.5;
  }
  // Position: world space, normalised (uComponentData) to the bounding sphere of the scene box
  // (0), to the box (1), or left in scene units (2).
  else if (uComponentMode == 9)
  {
    float3 lo = uComponentScalar0.xyz, hi = uComponentScalar1.xyz;
    if (uComponentData == 2) color = s.position;
    else if (uComponentData == 1) color = saturate((s.position - lo) / max(hi - lo, 1e-6));
    else
    {
      float3 centre = 0.5 * (lo + hi);
      float radius = 0.5 * length(hi - lo);
      color = saturate((s.position - centre + radius) / max(2.0 * radius, 1e-6));
    }
    if (uComponentScalar0.w > 0.5 && uComponentData != 2) color = saturate(color + componentDither(s));
  }
  else if (uComponentMode == 10 || uComponentMode == 11)
  {
    // Counted from 1, so that the first item (and a material hashed to 0) is not drawn in the
    // black the view clears to.
    uint h = (uint(uComponentData) + 1u) * 2654435761u;
    color = float3(float(h & 255u), float((h >> 8) & 255u), float((h >> 16) & 255u)) / 255.0;
  }
  else if (uComponentMode == 12) color = s.albedo;
  else if (uComponentMode == 13) color = max(s.emission, float3(0.0, 0.0, 0.0));
  else if (uComponentMode == 14) color = float3(s.gloss, s.gloss, s.gloss);
  else if (uComponentMode == 15) color = float3(s.metalness, s.metalness, s.metalness);
  else if (uComponentMode == 16) color = s.reflectivity;
  else if (uComponentMode == 17) color = float3(1.0 - s.gloss, 1.0 - s.gloss, 1.0 - s.gloss);
  // Transparency: the surface's opacity (1 where it hides what is behind it).
  else if (uComponentMode == 18)
  {
    float a = saturate(s.alpha);
    color = float3(a, a, a);
  }
  return float4(color, s.alpha);
}
