// The hover outline of the face tools: tTex holds the hovered region (above 0 inside) at the
// viewport's size divided by the GUI scale (uBufferSize); drawn over the viewport rectangle
// uViewportRect (x, y, width, height in target pixels, rows counted from the top as fragment
// positions count them). A pixel whose region texel is inside while one of its four neighbours
// is outside takes uLineColor; every other pixel is left alone (alpha 0 under the outline's
// blending).
USE_TEXTURE2D_NOSAMPLER(tTex);
uniform int2 uBufferSize;
uniform float4 uLineColor;
uniform float4 uViewportRect;

float regionAt(int2 p_texel, int2 p_last) {
  if (p_texel.x < 0 || p_texel.y < 0 || p_texel.x > p_last.x || p_texel.y > p_last.y) return 0.0;
  return tTex.Load(int3(p_texel, 0)).r > 0.0 ? 1.0 : 0.0;
}

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 last = max(uBufferSize - int2(1, 1), int2(0, 0));
  float2 size = max(uViewportRect.zw, float2(1.0, 1.0));
  int2 p = int2(floor((IN_POSITION.xy - uViewportRect.xy) * float2(uBufferSize) / size));
  float inside = regionAt(p, last);
  float around = regionAt(p + int2(1, 0), last) * regionAt(p - int2(1, 0), last) * regionAt(p + int2(0, 1), last) *
                 regionAt(p - int2(0, 1), last);
  float edge = inside * (1.0 - around);
  OUT_COLOR0 = float4(uLineColor.rgb, uLineColor.a * edge);
}
