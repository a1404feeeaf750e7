// Reproducible dither noise of the bake programs, seeded by the output texel (so maps do not
// depend on the tiling) and a stream number per value.
#ifndef BAKE_DITHER_H
#define BAKE_DITHER_H

// A value in [0, 1) for a texel and a stream.
float bakeDitherNoise(uint p_texel, uint p_stream)
{
  uint h = p_texel * 747796405u + p_stream * 2891336453u + 12345u;
  h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
  h = (h >> 22u) ^ h;
  return float(h >> 8) / 16777216.0;
}

// p_value moved by up to half of p_amount 8-bit steps either way.
float bakeDither(float p_value, float p_amount, uint p_texel, uint p_stream)
{
  if (p_amount <= 0.0) return p_value;
  return p_value + (bakeDitherNoise(p_texel, p_stream) - 0.5) * (p_amount / 255.0);
}

#endif
