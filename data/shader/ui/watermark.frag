// The watermark stamp: the image's alpha is its coverage and its red channel picks the tone,
// uColor where red is 1 and uColor2 where it is 0 (the same colour unless two-tone). Straight
// alpha, for the guide's source-alpha blend.
uniform float4 uColor;
uniform float4 uColor2;
USE_TEXTURE2D(tImage);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 texel = texture2D(tImage, inTexCoord);
  float4 tone = lerp(uColor2, uColor, texel.r);
  OUT_COLOR0 = float4(tone.rgb, tone.a * texel.a);
}
