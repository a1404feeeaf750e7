// The brush overlay, fragment stage: the footprint (one channel) at the surface point's texel,
// tinted with uOverlayColor. Pixel-mode brushes read the nearest texel (hard pixel edges),
// others filter linearly; uBrightening lifts the tint where a stencil shapes the footprint.
uniform float4 uOverlayColor;
uniform int2 uTargetSize;
uniform float uPixelScale;
uniform int uPixelMode;
uniform float uBrightening;
uniform float uViewAspect;
uniform float uFlip;
USE_TEXTURE2D_NOSAMPLER(uSplotTexture);
USE_SAMPLER(sNearSampler);
USE_SAMPLER(sLinearSampler);

BEGIN_PARAMS
  INPUT0(float2, inUV)
  INPUT1(float3, inNormal)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  // The footprint was drawn at the texel's texture coordinate with rows placed by uFlip (as the
  // paint stroke pass places them): where the platform flips its targets, the texel at v is read
  // at t = v, elsewhere at t = 1 - v.
  float2 uv = frac(inUV);
  uv.y = uFlip < 0.0 ? uv.y : 1.0 - uv.y;
  float footprint = uPixelMode != 0 ? textureWithSamplerLod(uSplotTexture, sNearSampler, uv, 0.0).r
                                    : textureWithSamplerLod(uSplotTexture, sLinearSampler, uv, 0.0).r;
  // The keep term only holds the otherwise unread uniforms in the layout (0).
  float keep = min(abs(uPixelScale) + abs(uViewAspect) + float(abs(uTargetSize.x)), 0.0) + min(length(inNormal), 0.0);
  float strength = saturate(footprint) * (1.0 + uBrightening);
  float alpha = saturate(uOverlayColor.a * 4.0 * strength) + keep;
  OUT_COLOR0 = float4(uOverlayColor.rgb * (1.0 + 0.5 * uBrightening), alpha);
}
