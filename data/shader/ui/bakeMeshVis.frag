// The cage's colours, premultiplied by uAlpha: uColor0 where the surface's outside faces the
// view, uColor1 where its inside does. With a brush (uPaintMode 0 the UV brush, 1 the 3D brush;
// -1 none) the painted masks show on the surface: the offset mask's distance from neutral in
// green (raised) or red (lowered), the skew mask's distance from full in blue, and the brush
// marker as a light disc: within the brush size's radius of uBrushMarker's (u, v) for the UV
// brush, inside the unit brush sphere for the 3D brush.
uniform float uAlpha;
uniform float3 uColor0;
uniform float3 uColor1;
uniform float4 uBrushMarker;
uniform int uPaintMode;
USE_TEXTURE2D(tOffsetMask);
USE_TEXTURE2D(tOffsetMask2);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inBrushPosition)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float3 color = IN_FRONTFACING ? uColor0 : uColor1;
  float4 result = float4(color * uAlpha, uAlpha);
  if (uPaintMode >= 0) {
    float offset = texture2D(tOffsetMask, inTexCoord).x - 0.5;
    float skew = 1.0 - texture2D(tOffsetMask2, inTexCoord).x;
    float3 tint = float3(max(-offset, 0.0), max(offset, 0.0), skew) * 2.0;
    float paintAlpha = saturate(max(max(tint.x, tint.y), tint.z)) * 0.6;
    result = float4(saturate(tint) * paintAlpha, paintAlpha);
    float inside = 0.0;
    if (uPaintMode == 1) {
      inside = length(inBrushPosition) < 1.0 ? 1.0 : 0.0;
    } else {
      float2 d = inTexCoord - uBrushMarker.xy;
      inside = uBrushMarker.z > 0.0 && dot(d, d) < 0.25 * uBrushMarker.z * uBrushMarker.z ? 1.0 : 0.0;
    }
    float markerAlpha = inside * 0.3;
    result = float4(float3(markerAlpha, markerAlpha, markerAlpha), markerAlpha) + result * (1.0 - markerAlpha);
  }
  OUT_COLOR0 = result;
}
