// Dither by random numbers, for the traced prepass: a fragment survives where its alpha exceeds
// a hash of its pixel and the frame's uDitherSeed. Its raster hit pass and the traced hits
// (compute) only take the alpha.
#include "../matcommon.h"

uniform int uDitherSeed;

float transparencyRandom(uint2 p_pixel, uint p_seed)
{
  uint h = p_pixel.x * 1973u + p_pixel.y * 9277u + p_seed * 26699u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return float(h & 0xffffffu) / 16777216.0;
}

void TransparencyDitherApply(inout MaterialState s, float4 p_fragCoord)
{
  // The raster hit pass keeps the fragments whose primitive the traced prepass stored: that
  // prepass's dither (of this frame's seed) already chose them, and a second draw here would
  // drop some of them again.
#if !defined(MAT_TRANSPARENCY_NO_DISCARD) && !defined(MATERIAL_PASS_RT_PRIMARYHIT_RASTER)
  clip(s.alpha - transparencyRandom(uint2(p_fragCoord.xy), uint(uDitherSeed)));
#endif
}

void TransparencyDither(inout MaterialState s, float4 p_fragCoord)
{
  s.alpha = TransparencyAlpha(s);
  TransparencyDitherApply(s, p_fragCoord);
}

#ifndef TransparencyDitherNoAlphaBase
#define MATERIAL_TRANSPARENCY(s, p) TransparencyDither(s, p)
#define MATERIAL_TRANSPARENCY_TRACE(s, pixel) s.alpha = TransparencyAlpha(s)
#endif
