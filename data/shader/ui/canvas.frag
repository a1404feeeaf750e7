// The canvas texture times uColor, straight alpha. Stored values that are display-encoded
// (uLinearPreviewGamma 0) are decoded first, so that the sRGB target shows them as stored;
// linear colour goes out as it is. One-channel textures show as gray (uGray), two-channel ones
// as gray with their second channel as alpha (uGrayAlpha). The GAMMA_ADJUSTMENT variant raises
// the colour to 1 / uGammaAdjust before it is written.
#ifndef GAMMA_ADJUSTMENT
#define GAMMA_ADJUSTMENT 0
#endif
uniform float uLinearPreviewGamma;
uniform float uGray;
uniform float uGrayAlpha;
uniform float4 uColor;
#if GAMMA_ADJUSTMENT
uniform float uGammaAdjust;
#endif
USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_SAMPLER(uSampler);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 texel = textureWithSampler(tTexture, uSampler, inTexCoord);
  if (uGray > 0.5) {
    float alpha = uGrayAlpha > 0.5 ? texel.g : 1.0;
    texel = float4(texel.r, texel.r, texel.r, alpha);
  }
  float3 rgb = max(texel.rgb, float3(0.0, 0.0, 0.0));
  if (uLinearPreviewGamma < 0.5) rgb = pow(rgb, float3(2.2, 2.2, 2.2));
#if GAMMA_ADJUSTMENT
  rgb = pow(rgb, float3(1.0, 1.0, 1.0) / max(uGammaAdjust, 1.0e-3));
#endif
  OUT_COLOR0 = float4(rgb, texel.a) * uColor;
}
