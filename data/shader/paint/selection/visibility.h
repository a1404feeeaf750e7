// The scene viewport's visibility test of the selection passes: a surface point (world) is
// seen when it is not farther along the view than the nearest surface at its pixel in tDepth
// (linear depth along the camera's -Z, rows from the view's top), with a bias of 1% of the
// depth plus 0.0001 for the difference between the point and its pixel's centre. The includer
// declares uVPSize, the view's size in pixels.
uniform float4x4 uViewProjectionMatrix;
uniform float4x4 uViewMatrix;
uniform float uShadowing;
USE_TEXTURE2D_NOSAMPLER(tDepth);

// The point in view pixels (x from the left, y from the bottom) and 1, or w = 0 behind the camera.
float3 viewPixel(float4 p_world)
{
  float4 clip = mul(uViewProjectionMatrix, p_world);
  if (clip.w <= 1.0e-8) return float3(0.0, 0.0, 0.0);
  float2 ndc = clip.xy / clip.w;
  return float3((ndc * 0.5 + 0.5) * float2(uVPSize), 1.0);
}

float visibility(float4 p_world, float2 p_pixel)
{
  if (uShadowing < 0.5) return 1.0;
  int2 size = max(uVPSize, int2(1, 1));
  int2 texel = clamp(int2(int(floor(p_pixel.x)), size.y - 1 - int(floor(p_pixel.y))), int2(0, 0), size - int2(1, 1));
  float nearest = tDepth.Load(int3(texel, 0)).r;
  float depth = -mul(uViewMatrix, p_world).z;
  return depth <= nearest * 1.01 + 0.0001 ? 1.0 : 0.0;
}
