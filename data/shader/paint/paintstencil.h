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
// The stencil's top level is filtered here from its own texels rather than through its sampler:
// a stencil image may carry anisotropy (a material's map of the same file does), and an
// anisotropic filter may take its footprint from the neighbouring texels' coordinates whatever
// level is asked for (the software driver does). Where the stencil repeats, or its clamp cuts a
// quad, those lie a whole tile apart, and the stencil was smeared along its tile borders.
#ifndef PAINT_STENCIL_H
#define PAINT_STENCIL_H

uniform float4x4 uStencilTextureMatrix;
uniform float2 uStencilPadding;
uniform int uStencilWrap;
uniform float uStencilFade;
uniform float uStencilBrightness;
uniform float uStencilContrast;
uniform float uStencilInvert;
USE_TEXTURE2D(tStencilTex);

float paintStencilTexel(int2 p_texel, int2 p_size, bool p_wrap)
{
  int2 c = p_wrap ? ((p_texel % p_size) + p_size) % p_size : clamp(p_texel, int2(0, 0), p_size - int2(1, 1));
  return tStencilTex.Load(int3(c, 0)).r;
}

float paintStencilRead(float2 p_uv, bool p_wrap)
{
  uint width, height, levels;
  tStencilTex.GetDimensions(0, width, height, levels);
  int2 size = int2(max(int(width), 1), max(int(height), 1));
  float2 t = p_uv * float2(size) - 0.5;
  float2 corner = floor(t);
  float2 f = t - corner;
  int2 i = int2(corner);
  float a = paintStencilTexel(i, size, p_wrap);
  float b = paintStencilTexel(i + int2(1, 0), size, p_wrap);
  float c = paintStencilTexel(i + int2(0, 1), size, p_wrap);
  float d = paintStencilTexel(i + int2(1, 1), size, p_wrap);
  return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
}

float paintStencil(float2 clipPoint)
{
  float2 st = mul(uStencilTextureMatrix, float4(clipPoint, 0.0, 1.0)).xy * 0.5 + 0.5;
  float2 padded = (st - 0.5) / max(uStencilPadding, float2(1e-6, 1e-6)) + 0.5;
  float value;
  if (uStencilWrap != 0) {
    value = paintStencilRead(frac(st), true);
  } else if (any(st < float2(0.0, 0.0)) || any(st > float2(1.0, 1.0))) {
    value = 0.0;
  } else {
    uint width, height, levels;
    tStencilTex.GetDimensions(0, width, height, levels);
    float2 halfTexel = 0.5 / max(float2(width, height), float2(1.0, 1.0));
    value = paintStencilRead(clamp(padded, halfTexel, 1.0 - halfTexel), false);
  }
  value = saturate((value * uStencilBrightness - 0.5) * uStencilContrast + 0.5);
  if (uStencilInvert != 0.0)
    value = 1.0 - value;
  return lerp(value, 1.0, saturate(uStencilFade));
}

#endif
