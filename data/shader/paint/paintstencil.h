// The brush stencil of the paint passes: the stencil image seen through uStencilTextureMatrix
// from a clip-space point, with wrap or padding outside 0..1, brightness, contrast and invert;
// uStencilFade 0 (stencil off) masks nothing.
#ifndef PAINT_STENCIL_H
#define PAINT_STENCIL_H

uniform float4x4 uStencilTextureMatrix;
uniform float uStencilPadding;
uniform int uStencilWrap;
uniform float uStencilFade;
uniform float uStencilBrightness;
uniform float uStencilContrast;
uniform int uStencilInvert;
USE_TEXTURE2D(tStencilTex);

float paintStencil(float2 clipPoint)
{
  if (uStencilFade <= 0.0)
    return 1.0;
  float2 st = mul(uStencilTextureMatrix, float4(clipPoint, 0.0, 1.0)).xy;
  float value;
  if (uStencilWrap != 0) {
    value = texture2DLod(tStencilTex, frac(st), 0.0).r;
  } else if (any(st < float2(0.0, 0.0)) || any(st > float2(1.0, 1.0))) {
    value = uStencilPadding;
  } else {
    value = texture2DLod(tStencilTex, st, 0.0).r;
  }
  value = saturate((value - 0.5) * uStencilContrast + 0.5 + uStencilBrightness);
  if (uStencilInvert != 0)
    value = 1.0 - value;
  return lerp(1.0, value, saturate(uStencilFade));
}

#endif
