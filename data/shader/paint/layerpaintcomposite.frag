// The live paint composite: the stroke's coverage (red of tStroke) lays uColor x tTexture over the
// existing content. Layer content holds straight (not premultiplied) colour and alpha, so the
// paint goes over it as out.a = a_e (1 - a) + a_c a, out.rgb = (c_e a_e (1 - a) + c a_c a) / out.a:
// over opaque content that is existing (1 - a) + colour a, and on an empty texel the paint keeps
// its own colour. Erasing keeps the colour and scales alpha by 1 - a. A single-channel target takes the result in red; a two-channel one
// (uTwoChannel) holds value and alpha, read and written as red and green. With uFitToBrush the
// texture is read at the texel's footprint coordinates (green and blue of tFootprint) instead of
// its UV.
uniform float4 uColor;
uniform int uErasing;
uniform int uSingleChannel;
uniform int uTwoChannel;
uniform int uFitToBrush;
USE_TEXTURE2D(tStroke);
USE_TEXTURE2D(tExisting);
USE_TEXTURE2D(tTexture);
USE_TEXTURE2D(tFootprint);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float a = saturate(texture2DLod(tStroke, inTexCoord, 0.0).r);
  float4 existing = texture2DLod(tExisting, inTexCoord, 0.0);
  if (uTwoChannel != 0) existing = float4(existing.rrr, existing.g);
  float2 at = inTexCoord;
  if (uFitToBrush != 0) at = texture2DLod(tFootprint, inTexCoord, 0.0).gb;
  float4 tint = texture2DLod(tTexture, at, 0.0);
  float4 result;
  if (uErasing != 0) {
    result = float4(existing.rgb, existing.a * (1.0 - a));
  } else {
    float4 paint = uColor * tint;
    float below = existing.a * (1.0 - a);
    float above = paint.a * a;
    float alpha = below + above;
    if (a <= 0.0) {
      result = existing;
    } else if (alpha > 1e-6) {
      result = float4((existing.rgb * below + paint.rgb * above) / alpha, alpha);
    } else {
      result = float4(lerp(existing.rgb, paint.rgb, a), alpha);
    }
  }
  if (uSingleChannel != 0) result = float4(result.r, result.r, result.r, result.a);
  if (uTwoChannel != 0) result = float4(result.r, result.a, result.r, result.a);
  OUT_COLOR0 = result;
}
