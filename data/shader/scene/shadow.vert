// Shadow resolve: the light's volume on screen. Each vertex carries the index of one of the
// eight volume corners (world space, uFrustumCorners), taken through the camera's
// model-view-projection; the pixel stage reads the prepass at its own pixel.
//
// The volume is drawn without depth clipping: a volume that reaches past the far plane (an
// omni light's range box in an orthographic view, whose far plane is finite) would lose the
// faces behind the geometry it lights, and the resolve's depth test (volume behind the
// surface) would then pass nowhere. Such a volume is drawn on the far plane as a whole, so
// that every pixel it covers is resolved; a volume inside the depth range keeps its depth and
// the test skips the surfaces behind it.
uniform float4 uFrustumCorners[8];
uniform float4x4 uModelViewProjection;

BEGIN_PARAMS
  INPUT0(float, inCorner)
END_PARAMS
{
  float4 corner = uFrustumCorners[clamp(int(inCorner + 0.5), 0, 7)];
  float4 position = mul(uModelViewProjection, float4(corner.xyz, 1.0));
  bool pastFar = false;
  HINT_UNROLL
  for (int i = 0; i < 8; ++i)
  {
    float4 c = mul(uModelViewProjection, float4(uFrustumCorners[i].xyz, 1.0));
    pastFar = pastFar || (c.w > 0.0 && c.z > c.w);
  }
  // On the far plane (depth 1); behind the eye (w < 0) this clips at w = 0, not at the near plane.
  if (pastFar) position.z = position.w;
  OUT_POSITION = position;
}
