// Sky behind the scene: one clip-space quad at the far plane; each corner's view ray is taken
// back through the inverse projection and view into world space and turned into the sky's own
// frame by uLightMatrix (world to sky). The ray is unprojected from the middle of the depth
// range: with an infinite far plane the far plane itself unprojects to w = 0, which has no
// direction left.
uniform float4x4 uInverseProjection;
uniform float4x4 uInverseView;
uniform float4x4 uLightMatrix;

BEGIN_PARAMS
  INPUT0(float2, inPosition)
  OUTPUT0(float3, outDirection)
END_PARAMS
{
  float4 viewPoint = mul(uInverseProjection, float4(inPosition, 0.5, 1.0));
  float3 viewRay = viewPoint.xyz / viewPoint.w;
  float3 worldRay = mul(uInverseView, float4(viewRay, 0.0)).xyz;
  outDirection = mul(uLightMatrix, float4(worldRay, 0.0)).xyz;
  OUT_POSITION = float4(inPosition, 1.0, 1.0);
}
