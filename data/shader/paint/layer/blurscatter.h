// The blur's scatter passes. Each pass averages four taps of equal weight, a square on even
// passes and a cross on odd ones; the passes in sequence add up
// to a smooth, symmetric kernel, so a constant stays constant.
//
// BLUR_SEAMLESS: taps read the scatter mask at their texel: a texture-space offset that takes
// a tap in the gutter of an island across the seam to where the surface goes on (or to the
// nearest island texel at an open border), or a value above 10 outside every island and
// skirt, where the tap is left out and the remaining weights renormalised. Texels outside the
// islands keep their value (with FILL_BACKGROUND they take the unmasked average).
// BLUR_NORMALS: the taps are unit vectors (0.5 + 0.5 n); their weighted sum is renormalised.
// PREPASS: the value is written as it is; otherwise it goes through the layer's blend stage (a
// two-component grey value as (value, alpha), its alpha kept).
#include "layerblend.h"

#ifndef BLUR_SEAMLESS
#define BLUR_SEAMLESS 0
#endif
#ifndef BLUR_NORMALS
#define BLUR_NORMALS 0
#endif

USE_TEXTURE2D(tTexture);
#if BLUR_SEAMLESS
USE_TEXTURE2D_NOSAMPLER(tScatterMask);
uniform int2 uScatterMaskSize;
#endif
uniform int uSampleMode;
uniform int uRandomSeedValue;
uniform float2 uPixelSize;
uniform float2 uSampleOffset;
uniform int2 uBufferSize;
uniform float2 uAspectScale;
uniform float2 uSourceSize;

float4 blurRead(float2 p_t)
{
  float2 inset = 0.5 / max(uSourceSize, float2(1.0, 1.0));
  float4 v = texture2DLod(tTexture, clamp(p_t, inset, float2(1.0, 1.0) - inset), 0.0);
#if BLUR_NORMALS
  v.xyz = normalize(v.xyz * 2.0 - 1.0 + float3(0.0, 0.0, 1e-6));
#endif
  return v;
}

// The offset of the scatter mask at a texture position, or false outside every island.
bool blurRedirect(float2 p_t, out float2 r_offset)
{
  r_offset = float2(0.0, 0.0);
#if BLUR_SEAMLESS
  int2 m = int2(floor(p_t * float2(uScatterMaskSize)));
  if (m.x < 0 || m.y < 0 || m.x >= uScatterMaskSize.x || m.y >= uScatterMaskSize.y) return false;
  float2 d = imageLoad(tScatterMask, m).xy;
  if (d.x > 10.0) return false;
  r_offset = d;
#endif
  return true;
}

float4 blurValue(float2 p_t)
{
  // Four taps of weight 1/4: the corners of a square sqrt(2) sample offsets out on even passes
  // and the last, a cross two offsets out on odd passes; both spread alike (per axis a variance
  // of 2 offsets squared).
  float2 a, b;
  if (uSampleMode == 2) {
    a = float2(uSampleOffset.x * 2.0, 0.0);
    b = float2(0.0, uSampleOffset.y * 2.0);
  } else {
    a = float2(uSampleOffset.x, uSampleOffset.y) * 1.41421356;
    b = float2(-uSampleOffset.x, uSampleOffset.y) * 1.41421356;
  }
  float2 own;
  bool inside = blurRedirect(p_t, own);
  // Outside the islands (FILL_BACKGROUND) every tap counts, unredirected.
  bool masked = inside;
  float2 taps[4] = {a, -a, b, -b};
  float4 sum = float4(0.0, 0.0, 0.0, 0.0);
  float weights = 0.0;
  HINT_UNROLL
  for (int k = 0; k < 4; ++k) {
    float w = 0.25;
    float2 t = p_t + taps[k];
    float2 offset = float2(0.0, 0.0);
    if (masked && !blurRedirect(t, offset)) continue;
    sum += blurRead(t + offset) * w;
    weights += w;
  }
  float4 value = weights > 0.0 ? sum / weights : blurRead(p_t);
#if BLUR_SEAMLESS && !defined(FILL_BACKGROUND)
  if (!inside) value = blurRead(p_t);
#endif
#if BLUR_NORMALS
  value.xyz = normalize(value.xyz + float3(0.0, 0.0, 1e-6)) * 0.5 + 0.5;
#endif
  return value;
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float2 t = (float2(texel) + 0.5) / uOutputSize;
  float4 blurred = blurValue(t);
#ifdef PREPASS
  OUT_COLOR0 = blurred;
#else
  blurred = layerSourceValue(blurred);
  OUT_COLOR0 = layerStoreAlpha(layerComposite(float4(blurred.xyz, 1.0), texel), blurred.w) +
               float4(inTexCoord, 0.0, 0.0) * 0.0;
#endif
}
