// The polygon and lasso passes' look-up of the closed outline's raster tInput: drawn at the
// view's size (uVPSize), top row first, and when feathered carrying a margin of the feather's
// width on every side (the raster then being larger than the view by twice that).
// The includer declares uVPSize.
USE_TEXTURE2D(tInput);

// p_view: the point in 0..1 of the view, y up.
float outlineValue(float2 p_view)
{
  uint w, h, levels;
  imageSize2D(tInput, w, h, levels);
  float2 raster = float2(max(w, 1u), max(h, 1u));
  float2 view = float2(max(uVPSize, int2(1, 1)));
  float2 margin = max(0.5 * (raster - view), float2(0.0, 0.0));
  float2 texel = float2(p_view.x * view.x, (1.0 - p_view.y) * view.y) + margin;
  if (any(texel < float2(0.0, 0.0)) || any(texel > raster)) return 0.0;
  return saturate(texture2DLod(tInput, texel / raster, 0.0).r);
}
