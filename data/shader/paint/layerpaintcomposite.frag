// The live paint composite: the stroke's coverage (red of tStroke) blends uColor x tTexture over
// the existing content, out = existing (1 - a) + colour a; erasing keeps the colour and scales
// alpha by 1 - a. A single-channel target takes the result in red; a two-channel one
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
    result = existing * (1.0 - a) + uColor * tint * a;
  }
  if (uSingleChannel != 0) result = float4(result.r, result.r, result.r, result.a);
  if (uTwoChannel != 0) result = float4(result.r, result.a, result.r, result.a);
  OUT_COLOR0 = result;
}
