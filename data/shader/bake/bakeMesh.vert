// The destination mesh placed in texture space: its first texture coordinates through the tile
// scale-bias (uScaleBias: scale in xy, bias in zw, y already negated where targets run
// downwards), with its world position, normal and tangent frame for the fragment stage. With
// BAKE_MESH_CAGE_NORMAL also the cage normal (input 7: the smoothed cage normals of Smooth Cage, or
// the normal again), in world space.
#include "bakeCommon.h"

uniform float4x4 uModelMatrix;
uniform float4x4 uModelMatrixInvTrans;
// With BAKE_MESH_WHOLE_TARGET the texture range covers the whole target instead (programs
// that draw after the tiles, where uScaleBias means something else).
#ifndef BAKE_MESH_WHOLE_TARGET
uniform float4 uScaleBias;
#endif
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
#ifdef BAKE_MESH_CAGE_NORMAL
  INPUT7(float4, inCageNormal)
#endif
  OUTPUT0(float3, outPosition)
  OUTPUT1(float3, outNormal)
  OUTPUT2(float4, outTangent)
  OUTPUT3(float2, outTexCoord)
#ifdef BAKE_MESH_CAGE_NORMAL
  OUTPUT4(float3, outCageNormal)
#endif
END_PARAMS
{
  float2 uv = bakeDecodeTexCoord(inTexCoord0, uMeshTexCoord0Params);
  // The second coordinates and the colour only keep their inputs alive.
  float keep = min(min(inColor.x, inTexCoord1.x + uMeshTexCoord1Params.x * 0.0), 0.0) * 0.0;
  outPosition = mul(uModelMatrix, float4(inPosition, 1.0)).xyz;
  outNormal = mul(uModelMatrixInvTrans, float4(bakeDecodeFrame(inNormal.xyz), 0.0)).xyz;
  // A mirroring model matrix (negative determinant) turns the frame over: the bitangent rebuilt
  // from the transformed normal and tangent then points against the transformed one.
  float3 axisX = mul(uModelMatrix, float4(1.0, 0.0, 0.0, 0.0)).xyz;
  float3 axisY = mul(uModelMatrix, float4(0.0, 1.0, 0.0, 0.0)).xyz;
  float3 axisZ = mul(uModelMatrix, float4(0.0, 0.0, 1.0, 0.0)).xyz;
  float mirrored = dot(axisX, cross(axisY, axisZ)) < 0.0 ? -1.0 : 1.0;
  outTangent = float4(mul(uModelMatrix, float4(bakeDecodeFrame(inTangent.xyz), 0.0)).xyz,
                      (inTangent.w > 0.1 ? 1.0 : -1.0) * mirrored);
  outTexCoord = uv;
#ifdef BAKE_MESH_CAGE_NORMAL
  outCageNormal = mul(uModelMatrixInvTrans, float4(bakeDecodeFrame(inCageNormal.xyz), 0.0)).xyz;
#endif
#ifdef BAKE_MESH_WHOLE_TARGET
  OUT_POSITION = float4(uv * 2.0 - 1.0, 0.5, 1.0 + keep);
#else
  OUT_POSITION = float4(uv * uScaleBias.xy + uScaleBias.zw, 0.5, 1.0 + keep);
#endif
}
