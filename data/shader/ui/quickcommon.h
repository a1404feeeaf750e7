// Shared by the QuickDraw vertex stages: projection of a drawer-space point to device pixels of
// the viewport (bottom-left origin), the raster transform applied there, and the way back to
// clip space.
uniform float4x4 uModelMatrix;
uniform float4x4 uViewProjectionMatrix;
uniform float4x4 uRasterTransform;
uniform int4 uViewRect;

float4 quickClip(float3 p_position)
{
  return mul(uViewProjectionMatrix, mul(uModelMatrix, float4(p_position, 1.0)));
}

float2 quickViewSize()
{
  return max(float2(uViewRect.zw), float2(1.0, 1.0));
}

// Pixels of a clip point in front of the camera, moved by the raster transform.
float2 quickPixels(float4 p_clip)
{
  float2 pixels = (p_clip.xy / p_clip.w * 0.5 + 0.5) * quickViewSize();
  return mul(uRasterTransform, float4(pixels, 0.0, 1.0)).xy;
}

float2 quickPixelsToNDC(float2 p_pixels)
{
  return p_pixels / quickViewSize() * 2.0 - 1.0;
}
