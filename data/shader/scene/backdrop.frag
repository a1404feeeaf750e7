// Backdrop: the picture, premultiplied by the opacity (uAlpha) and, when uUseAlpha is 1, by
// its own alpha; the blend adds it over the target weighted by one minus that coverage.
uniform float uAlpha;
uniform float uUseAlpha;
USE_TEXTURE2D(tImage);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 texel = texture2D(tImage, inTexCoord);
  float coverage = uAlpha * lerp(1.0, texel.a, uUseAlpha);
  OUT_COLOR0 = float4(texel.rgb * coverage, coverage);
}
