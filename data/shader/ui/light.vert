// Emitting shapes of lights from one unit-sphere mesh: a sphere scales the point by uSize.z;
// a rectangle takes the corner signs times the half lengths uSize.xy in the light's x-y plane
// (the sphere's quadrants collapse onto the rectangle's corners).
uniform float4x4 uModelViewMatrix;
uniform float4x4 uProjectionMatrix;
uniform float3 uSize;

BEGIN_PARAMS
  INPUT0(float3, inPoint)
  INPUT1(float2, inCorner)
END_PARAMS
{
  float3 position = float3(inCorner * uSize.xy, 0.0) + inPoint * uSize.z;
  OUT_POSITION = mul(uProjectionMatrix, mul(uModelViewMatrix, float4(position, 1.0)));
}
