// The composite step of the paint target: coverage (red of tCoverage) x the material colour
// blended over the channel's composite texture (the normal blend); the alpha grows towards 1
// with the coverage.
uniform float4 uColor;
USE_TEXTURE2D(tCoverage);
USE_TEXTURE2D(tTextureOriginalSrc);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float coverage = saturate(texture2DLod(tCoverage, inTexCoord, 0.0).r * uColor.a);
  float4 original = texture2DLod(tTextureOriginalSrc, inTexCoord, 0.0);
  OUT_COLOR0 = float4(lerp(original.rgb, uColor.rgb, coverage), lerp(original.a, 1.0, coverage));
}
