// The symmetry tool's overlay over a painted mesh, vertex stage: the mesh placed in the world
// (uModel) and seen through the view (uModelViewProjection), handing the fragment stage its
// world position.
uniform float4x4 uModelViewProjection;
uniform float4x4 uModel;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float3, outWorld)
END_PARAMS
{
  // The other inputs of the mesh's layout only keep their inputs alive (0 each).
  float keep = min(min(inTangent.x, inColor.x), min(min(inTexCoord1.x, inNormal.x), min(inTexCoord0.x, 0.0))) * 0.0 +
               min(abs(uMeshTexCoord0Params.x) + abs(uMeshTexCoord1Params.x), 0.0);
  float4 world = mul(uModel, float4(inPosition, 1.0));
  outWorld = world.xyz;
  OUT_POSITION = mul(uModelViewProjection, world) + float4(0.0, 0.0, 0.0, keep);
}
