// The brush stencil of the paint passes: the stencil image seen through uStencilTextureMatrix
// from a clip-space point; the matrix gives -1..1 across the stencil (a default stencil spans the
// view's height, centred). uStencilPadding scales the texture coordinates about the centre so a
// blurred stencil keeps its padding texels outside the picture; without wrapping, points
// outside the stencil see nothing (0) and points inside read it clamped half a texel in from
// its edges, so the texture's repeating sampler never filters an edge against the opposite
// one. Brightness scales the value, contrast spreads it about
// 0.5, invert flips it, and uStencilFade fades the stencil out (1 masks nothing). A disabled
// stencil is bound wrapping over a white texture, so it masks nothing either.
//
// The stencil's top level is filtered from its own texels (topLevelBilinear), not through its
// sampler: a stencil image may carry anisotropy (a material's map of the same file does), which
// smeared a repeating stencil along its tile borders.
#ifndef PAINT_STENCIL_H
#define PAINT_STENCIL_H

#include "../common/toplevelfilter.h"

uniform float4x4 uStencilTextureMatrix;
uniform float2 uStencilPadding;
uniform int uStencilWrap;
uniform float uStencilFade;
uniform float uStencilBrightness;
uniform float uStencilContrast;
uniform float uStencilInvert;
USE_TEXTURE2D(tStencilTex);

float paintStencil(float2 clipPoint)
{
  float2 st = mul(uStencilTextureMatrix, float4(clipPoint, 0.0, 1.0)).xy * 0.5 + 0.5;
  float2 padded = (st - 0.5) / max(uStencilPadding, float2(1e-6, 1e-6)) + 0.5;
  float value;
  if (uStencilWrap != 0) {
    value = topLevelBilinear(tStencilTex, frac(st), true).r;
  } else if (any(st < float2(0.0, 0.0)) || any(st > float2(1.0, 1.0))) {
    value = 0.0;
  } else {
    uint width, height, levels;
    tStencilTex.GetDimensions(0, width, height, levels);
    float2 halfTexel = 0.5 / max(float2(width, height), float2(1.0, 1.0));
    value = topLevelBilinear(tStencilTex, clamp(padded, halfTexel, 1.0 - halfTexel), false).r;
  }
  value = saturate((value * uStencilBrightness - 0.5) * uStencilContrast + 0.5);
  if (uStencilInvert != 0.0)
    value = 1.0 - value;
  return lerp(value, 1.0, saturate(uStencilFade));
}

#endif
