// Shared by every material stage and subroutine source: the per-draw uniforms the merge
// subroutine sets, the state a fragment of a material carries from slot to slot, and the
// decoding of the mesh vertex records.
#ifndef MAT_COMMON_H
#define MAT_COMMON_H

uniform float4x4 uModelViewProjectionMatrix;
uniform float4x4 uModelLightMatrix;
uniform float4x4 uInvModelLightMatrix;
uniform float4x4 uModelInverseTransposeLightMatrix;
uniform float4 uLightSpaceCameraPosition;
uniform float4 uTexCoordScaleBias;
uniform float4 uScreenTexCoordScaleBias;
uniform float2 uMeshTexCoord0Params;
USE_SAMPLER(sMaterialSampler);

// What the subroutines of a material compute for one point of its surface, in light space.
struct MaterialState
{
  float3 position;
  float3 normal;
  float3 tangent;
  float3 bitangent;
  float2 texCoord;
  float4 vertexColor;
  float3 albedo;
  float alpha;
  float3 reflectivity;
  float gloss;
  float3 emission;
  float occlusion;
  float3 diffuseLight;
  float3 specularLight;
};

MaterialState materialStateDefault()
{
  MaterialState s;
  s.position = float3(0.0, 0.0, 0.0);
  s.normal = float3(0.0, 0.0, 1.0);
  s.tangent = float3(1.0, 0.0, 0.0);
  s.bitangent = float3(0.0, 1.0, 0.0);
  s.texCoord = float2(0.0, 0.0);
  s.vertexColor = float4(1.0, 1.0, 1.0, 1.0);
  s.albedo = float3(1.0, 1.0, 1.0);
  s.alpha = 1.0;
  s.reflectivity = float3(0.04, 0.04, 0.04);
  s.gloss = 0.5;
  s.emission = float3(0.0, 0.0, 0.0);
  s.occlusion = 1.0;
  s.diffuseLight = float3(0.0, 0.0, 0.0);
  s.specularLight = float3(0.0, 0.0, 0.0);
  return s;
}

// The material's texture coordinates: tiling and offset of the merge subroutine.
float2 materialTexCoord(float2 p_texCoord)
{
  return p_texCoord * uTexCoordScaleBias.xy + uTexCoordScaleBias.zw;
}

// A unit vector packed as three 10-bit fields (q = c x 511 + 511.5) in one word.
float3 decodePackedUnitVector(uint p_word)
{
  uint3 q = uint3(p_word & 1023u, (p_word >> 10) & 1023u, (p_word >> 20) & 1023u);
  return float3(q) * (2.0 / 1022.0) - 1.0;
}

uint encodePackedUnitVector(float3 p_vector)
{
  uint3 q = uint3(clamp(p_vector, -1.0, 1.0) * 511.0 + 511.5);
  return q.x | (q.y << 10) | (q.z << 20);
}

// The same fields read by the vertex input unit as normalised values (0 to 1 of 1023).
float3 decodeVertexUnitVector(float3 p_unorm)
{
  return p_unorm * (1023.0 * 2.0 / 1022.0) - 1.0;
}

#endif
