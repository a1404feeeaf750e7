// Depth of field prepass, at half resolution: the colour (with DOF_ALPHA the alpha in every
// channel) and the signed circle of confusion of the pixel's distance.
//   uFocusParams = (focus distance s, K, 1 / K, sensor height S), scene units
//   circle c = K (1 - s / d): negative behind the focus plane, positive in front
// The circle is computed through 1 / K and clamped to +-S, so an infinite K (focus at the
// focal length) gives +-S and never a non-number.
uniform float4 uFocusParams;
uniform float4 uOrthoUnproject;
uniform float4 uOrthoDepth;
uniform float2 uPixelSize;
USE_TEXTURE2D(tInput);
USE_TEXTURE2D_NOSAMPLER(tDepthInput);

// The distance the lens focuses at, from the stored distance from the eye (0: nothing drawn)
// at texture coordinate p_uv: as stored for a perspective view; for an orthographic one the
// depth along the view axis from the camera, whose eye may stand uOrthoDepth.y behind it.
// What lies behind the camera's plane counts as at the lens (the nearest blur).
float lensDistance(float p_stored, float2 p_uv)
{
  if (uOrthoDepth.x == 0.0 || !(p_stored > 0.0)) return p_stored;
  float2 xy = p_uv * uOrthoUnproject.xy + uOrthoUnproject.zw;
  float depth = sqrt(max(p_stored * p_stored - dot(xy, xy), 0.0)) - uOrthoDepth.y;
  return depth > 1e-20 ? depth : 1e-20;
}

float circleOfConfusion(float p_distance, float4 p_focus)
{
  // A distance of 0 (or not a number) is nothing drawn: the far end of the scene.
  float a = p_distance > 0.0 ? 1.0 - p_focus.x / p_distance : 1.0;
  if (abs(a) >= p_focus.w * abs(p_focus.z))
    return a == 0.0 ? 0.0 : (a > 0.0 ? p_focus.w : -p_focus.w) * (p_focus.y > 0.0 ? 1.0 : -1.0);
  return a / p_focus.z;
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 frame = 1.0 / uPixelSize;
  int2 texel = int2(min(inTexCoord * frame, frame - 1.0));
  // The nearest of the four full-resolution distances under the pixel decides its circle, so
  // that thin foreground edges are not lost.
  float distance = 0.0;
  HINT_UNROLL
  for (int i = 0; i < 4; ++i)
  {
    int2 at = min(texel + int2(i & 1, i >> 1) - 1, int2(frame) - 1);
    int2 clamped = max(at, int2(0, 0));
    float d = lensDistance(tDepthInput.Load(int3(clamped, 0)).r, (float2(clamped) + 0.5) * uOrthoDepth.zw);
    if (d > 0.0 && (distance <= 0.0 || d < distance)) distance = d;
  }
  float4 color = texture2DLod(tInput, inTexCoord, 0.0);
#ifdef DOF_ALPHA
  color.rgb = color.aaa;
#endif
  // Non-numbers in the frame stay out of the blur.
  if (any(isnan(color.rgb)) || any(isinf(color.rgb))) color.rgb = float3(0.0, 0.0, 0.0);
  OUT_COLOR0 = float4(color.rgb, circleOfConfusion(distance, uFocusParams));
}
