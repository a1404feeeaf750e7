// BC4 encoding of one channel of a 4x4 block, shared by the block-compression shaders.
//
// The block's end points are its minimum and maximum (the eight-value mode: red0 > red1, or
// both equal); each texel takes the palette entry nearest to it. Palette index 0 is red0
// (the maximum), 1 is red1 (the minimum), 2 to 7 the six values between, from red0 towards
// red1. The result is the block's 8 bytes as two uints, texel 0 in the lowest index bits.

uint2 encodeBC4Block(float values[16])
{
  float low = values[0];
  float high = values[0];
  for (int i = 1; i < 16; ++i) {
    low = min(low, values[i]);
    high = max(high, values[i]);
  }
  uint red0 = uint(floor(saturate(high) * 255.0 + 0.5));
  uint red1 = uint(floor(saturate(low) * 255.0 + 0.5));
  uint2 block = uint2(red0 | (red1 << 8), 0u);
  if (red0 == red1) return block;
  float top = float(red0) / 255.0;
  float bottom = float(red1) / 255.0;
  float span = top - bottom;
  for (int t = 0; t < 16; ++t) {
    // Position along the palette from red0 (0) to red1 (7), rounded to the nearest step.
    float step = clamp(floor((top - values[t]) / span * 7.0 + 0.5), 0.0, 7.0);
    uint index = step == 0.0 ? 0u : (step == 7.0 ? 1u : uint(step) + 1u);
    uint bit = 16u + uint(t) * 3u;
    if (bit < 32u) {
      block.x |= index << bit;
      if (bit + 3u > 32u) block.y |= index >> (32u - bit);
    } else {
      block.y |= index << (bit - 32u);
    }
  }
  return block;
}
