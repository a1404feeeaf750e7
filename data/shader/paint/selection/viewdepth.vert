// The screen-shape selections' visibility depth: the scene's meshes from the viewport's camera,
// carrying their linear depth along the camera's -Z.
uniform float4x4 uModelMatrix;
uniform float4x4 uViewProjectionMatrix;
uniform float4x4 uViewMatrix;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float, outDepth)
END_PARAMS
{
  // The other inputs only keep themselves alive.
  float keep = min(min(inTangent.x, inColor.x), min(min(inTexCoord1.x, inNormal.x), inTexCoord0.x)) * 0.0;
  float4 world = mul(uModelMatrix, float4(inPosition, 1.0));
  outDepth = -mul(uViewMatrix, world).z + keep;
  OUT_POSITION = mul(uViewProjectionMatrix, world);
}
