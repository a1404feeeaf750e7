// The histogram display's bars: the viewport is split into 256 columns, one per bin; a column is
// filled from the bottom up to the tallest of the shown components' bars, where a component's
// bar is its bin count times its entry of uHistogramScale (a fraction of the viewport height;
// hidden components have scale 0). uBottomClipping (0 or below) is where the display's bottom
// edge lies, as a fraction of its height, when it starts below the window's edge and the
// viewport was moved up to it. The fill colour uHistogramColor is straight alpha; the output is
// premultiplied for the GUI's blending.
uniform int uHistogramR[256];
uniform int uHistogramG[256];
uniform int uHistogramB[256];
uniform int uHistogramA[256];
uniform float4 uHistogramScale;
uniform float uBottomClipping;
uniform float4 uHistogramColor;

BEGIN_PARAMS
  INPUT0(float2, inCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int bin = clamp(int(floor(inCoord.x * 256.0)), 0, 255);
  // Counts are unsigned; the int arrays carry their bits.
  float4 counts = float4(float(uint(uHistogramR[bin])), float(uint(uHistogramG[bin])),
                         float(uint(uHistogramB[bin])), float(uint(uHistogramA[bin])));
  float4 bars = counts * uHistogramScale;
  float height = max(max(bars.x, bars.y), max(bars.z, bars.w));
  float y = inCoord.y - uBottomClipping;
  if (height <= 0.0 || y > height)
    discard;
  OUT_COLOR0 = float4(uHistogramColor.rgb * uHistogramColor.a, uHistogramColor.a);
}
