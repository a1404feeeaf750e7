// BC4 encoding of one channel of a 4x4 block, shared by the block-compression shaders.
//
// The eight-value mode throughout (red0 > red1, or both equal). Palette index 0 is red0, 1 is
// red1, 2 to 7 the six values between, from red0 towards red1; each texel takes the entry
// nearest to it. The result is the block's 8 bytes as two uints, texel 0 in the lowest index
// bits. encodeBC4Block puts the end points on the block's minimum and maximum;
// encodeBC4BlockMinimax picks the end points that bring the block's largest error down.

// The block with end points red0 >= red1 (8-bit codes) and every texel on its nearest entry.
uint2 packBC4Block(float values[16], uint red0, uint red1)
{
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

// The largest distance of a texel from its nearest palette entry with these end points, or with
// spread the width of the range its errors (texel less entry) cover.
float bc4MaxError(float values[16], uint red0, uint red1, bool spread)
{
  float top = float(red0) / 255.0;
  float span = top - float(red1) / 255.0;
  float worst = 0.0;
  float lo = 1.0, hi = -1.0;
  for (int t = 0; t < 16; ++t) {
    float step = span > 0.0 ? clamp(floor((top - values[t]) / span * 7.0 + 0.5), 0.0, 7.0) : 0.0;
    float e = values[t] - (top - step * span / 7.0);
    worst = max(worst, abs(e));
    lo = min(lo, e);
    hi = max(hi, e);
  }
  return spread ? hi - lo : worst;
}

void bc4Range(float values[16], out float low, out float high)
{
  low = values[0];
  high = values[0];
  for (int i = 1; i < 16; ++i) {
    low = min(low, values[i]);
    high = max(high, values[i]);
  }
}

uint2 encodeBC4Block(float values[16])
{
  float low, high;
  bc4Range(values, low, high);
  uint red0 = uint(floor(saturate(high) * 255.0 + 0.5));
  uint red1 = uint(floor(saturate(low) * 255.0 + 0.5));
  return packBC4Block(values, red0, red1);
}

// The end points on the minimum and maximum leave up to a fourteenth of the block's span between
// a texel and its entry; moved a sixteenth of the span inwards, the eight entries sit in the
// middles of eight equal cells and leave a sixteenth. The plain pair and the pairs around the
// inset one are tried (8-bit end points only come near the ideal, and a block's values are not
// spread evenly); the smallest largest error wins (with spread: the narrowest range of errors),
// the first of equals.
uint2 encodeBC4BlockMinimax(float values[16], bool spread)
{
  float low, high;
  bc4Range(values, low, high);
  low = saturate(low);
  high = saturate(high);
  uint best0 = uint(floor(high * 255.0 + 0.5));
  uint best1 = uint(floor(low * 255.0 + 0.5));
  if (best0 == best1) return packBC4Block(values, best0, best1);
  float bestError = bc4MaxError(values, best0, best1, spread);
  float inset = (high - low) / 16.0;
  int top = int(floor((high - inset) * 255.0 + 0.5));
  int bottom = int(floor((low + inset) * 255.0 + 0.5));
  // The pairs within one code of the inset one; within three for a block spanning more than
  // 0.3, where a code of error is at stake.
  int reach = high - low > 0.3 ? 3 : 1;
  int side = 2 * reach + 1;
  for (int i = 0; i < side * side; ++i) {
    int red0 = top + i / side - reach;
    int red1 = bottom + i % side - reach;
    if (red0 <= red1 || red0 > 255 || red1 < 0) continue;
    float error = bc4MaxError(values, uint(red0), uint(red1), spread);
    if (error < bestError) {
      bestError = error;
      best0 = uint(red0);
      best1 = uint(red1);
    }
  }
  return packBC4Block(values, best0, best1);
}
