// Object-ID pass: mesh positions through the object's model matrix and the viewport's view and
// projection.
uniform float4x4 uProjectionMatrix;
uniform float4x4 uViewMatrix;
uniform float4x4 uModelMatrix;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
END_PARAMS
{
  float4 world = mul(uModelMatrix, float4(inPosition, 1.0));
  OUT_POSITION = mul(uProjectionMatrix, mul(uViewMatrix, world));
}
