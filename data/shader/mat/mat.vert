// Vertex stage of the raster material passes: the mesh vertex record into light space (the
// merge subroutine's uModelLightMatrix and its inverse transpose) and clip space.
#include "matcommon.h"

#ifdef MATERIAL_PASS_EXPORT
// The export pass draws the material in texture space: three vertices without a vertex buffer
// make one triangle over the whole target, the texture coordinates running 0..1 across it on a
// flat surface facing +z.
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float3, outPosition)
  OUTPUT1(float3, outNormal)
  OUTPUT2(float4, outTangent)
  OUTPUT3(float2, outTexCoord)
  OUTPUT4(float4, outColor)
  OUTPUT5(float2, outTexCoord1)
END_PARAMS
{
  uint k = vertexId % 3u;
  float2 corner = float2(k == 1u ? 3.0 : -1.0, k == 2u ? 3.0 : -1.0);
  float2 texCoord = corner * 0.5 + 0.5;
  outPosition = float3(texCoord, 0.0);
  outNormal = float3(0.0, 0.0, 1.0);
  outTangent = float4(1.0, 0.0, 0.0, 1.0);
  outTexCoord = texCoord;
  outTexCoord1 = texCoord;
  outColor = float4(1.0, 1.0, 1.0, 1.0);
  OUT_POSITION = float4(corner, 0.5, 1.0);
}
#else
BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float3, outPosition)
  OUTPUT1(float3, outNormal)
  OUTPUT2(float4, outTangent)
  OUTPUT3(float2, outTexCoord)
  OUTPUT4(float4, outColor)
  OUTPUT5(float2, outTexCoord1)
#ifdef MATERIAL_PASS_RT_PRIMARYHIT_RASTER
  // The smooth surface over the triangle (the corners' tangent planes): the normal's outer
  // product n n^T (its diagonal and the terms off it) and (p . n) n, interpolated as they are.
  OUTPUT6(float3, outNormalSquare)
  OUTPUT7(float3, outNormalCross)
  OUTPUT8(float3, outTangentPlane)
#endif
END_PARAMS
{
  float4 position = float4(inPosition, 1.0);
  outPosition = mul(uModelLightMatrix, position).xyz;
  float3 normal = decodeVertexUnitVector(inNormal.xyz);
  float3 tangent = decodeVertexUnitVector(inTangent.xyz);
  outNormal = normalize(mul(uModelInverseTransposeLightMatrix, float4(normal, 0.0)).xyz);
  // The handedness bit arrives as the lowest of the two top bits (alpha 1/3).
  // A mirroring model matrix (negative determinant) turns the frame over: the bitangent rebuilt
  // from the transformed normal and tangent then points against the transformed one.
  float3 axisX = mul(uModelLightMatrix, float4(1.0, 0.0, 0.0, 0.0)).xyz;
  float3 axisY = mul(uModelLightMatrix, float4(0.0, 1.0, 0.0, 0.0)).xyz;
  float3 axisZ = mul(uModelLightMatrix, float4(0.0, 0.0, 1.0, 0.0)).xyz;
  float mirrored = dot(axisX, cross(axisY, axisZ)) < 0.0 ? -1.0 : 1.0;
  float handedness = (inTangent.w > 0.1 ? 1.0 : -1.0) * mirrored;
  outTangent = float4(normalize(mul(uModelLightMatrix, float4(tangent, 0.0)).xyz), handedness);
  float2 texCoord = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord
                                                  : inTexCoord;
  outTexCoord = texCoord;
  outTexCoord1 = uMeshTexCoord1Params.y >= 0.0 ? uMeshTexCoord1Params.x + uMeshTexCoord1Params.y * inTexCoord1
                                               : inTexCoord1;
  outColor = inColor;
#ifdef MATERIAL_PASS_RT_PRIMARYHIT_RASTER
  outNormalSquare = outNormal * outNormal;
  outNormalCross = float3(outNormal.x * outNormal.y, outNormal.x * outNormal.z, outNormal.y * outNormal.z);
  outTangentPlane = dot(outPosition, outNormal) * outNormal;
#endif
  OUT_POSITION = mul(uModelViewProjectionMatrix, position);
}
#endif
