// Area selection, mesh pass: positions through the object's model matrix and the viewport's
// view and projection. The corner output is unused here (the light pass clips by it).
uniform float4x4 uProjectionMatrix;
uniform float4x4 uViewMatrix;
uniform float4x4 uModelMatrix;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  OUTPUT0(float2, outCorner)
END_PARAMS
{
  float4 world = mul(uModelMatrix, float4(inPosition, 1.0));
  OUT_POSITION = mul(uProjectionMatrix, mul(uViewMatrix, world));
  outCorner = float2(0.0, 0.0);
}
