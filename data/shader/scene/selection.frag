// Selection outline: tDepth holds the selected meshes' visible pixels (any non-zero channel).
// A covered pixel is on the edge when a pixel within two steps of it (the eight directions at
// one and two steps of uPixelSize) is not covered; edge pixels take uOutlineColor, the rest are dropped. The
// stencil test limits the result to visible pixels of the selection, so the outline runs along
// the inside of the visible silhouette.
USE_TEXTURE2D(tDepth);
uniform float2 uPixelSize;
uniform float4 uOutlineColor;

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 pixel = int2(IN_POSITION.xy);
  uint width, height, levels;
  imageSize2D(tDepth, width, height, levels);
  int2 size = int2(int(width), int(height));
  // uPixelSize is the sampling step in texture coordinates: one pixel, or wider outlines.
  int2 stride = max(int2(round(uPixelSize * float2(size))), int2(1, 1));
  float centre = dot(imageLoad(tDepth, pixel), float4(1.0, 1.0, 1.0, 1.0));
  if (centre <= 0.0) discard;
  bool edge = false;
  for (int radius = 1; radius <= 2; ++radius) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        int2 at = pixel + int2(dx, dy) * stride * radius;
        // Outside the view is no edge: the frame does not cut an outline into the selection.
        bool inside = all(at >= int2(0, 0)) && all(at < size);
        if (inside && dot(imageLoad(tDepth, at), float4(1.0, 1.0, 1.0, 1.0)) <= 0.0) edge = true;
      }
    }
  }
  if (!edge) discard;
  OUT_COLOR0 = uOutlineColor;
}
