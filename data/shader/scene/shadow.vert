// Shadow resolve: the light's volume on screen. Each vertex carries the index of one of the
// eight volume corners (world space, uFrustumCorners), taken through the camera's
// model-view-projection; the pixel stage reads the prepass at its own pixel.
uniform float4 uFrustumCorners[8];
uniform float4x4 uModelViewProjection;

BEGIN_PARAMS
  INPUT0(float, inCorner)
END_PARAMS
{
  float4 corner = uFrustumCorners[clamp(int(inCorner + 0.5), 0, 7)];
  OUT_POSITION = mul(uModelViewProjection, float4(corner.xyz, 1.0));
}
