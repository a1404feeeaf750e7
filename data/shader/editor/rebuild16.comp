// Rebuilds 16-bit values from BC4 blocks: block (i, j) of the buffer (8-byte elements, rows of
// uRowSize) is decoded and its 16 texels written to the R16 load/store texture at 4 (i, j),
// clipped to uSize.
uniform int2 uBlockCounts;
uniform int2 uSize;
uniform int uRowSize;
USE_RAWBUFFER(bBlocks);
USE_LOADSTORE_TEXTURE2D(float, oTarget, 0);

COMPUTE(8, 8, 1)
{
  int2 block = int2(DISPATCH_THREAD_ID.xy);
  if (block.x >= uBlockCounts.x || block.y >= uBlockCounts.y) return;
  uint2 bits = rawLoad2(bBlocks, (block.y * uRowSize + block.x) * 2);
  float red0 = float(bits.x & 0xFFu) / 255.0;
  float red1 = float((bits.x >> 8) & 0xFFu) / 255.0;
  for (int t = 0; t < 16; ++t) {
    uint bit = 16u + uint(t) * 3u;
    uint index = bit < 32u ? (bits.x >> bit) : (bits.y >> (bit - 32u));
    if (bit < 32u && bit + 3u > 32u) index |= bits.y << (32u - bit);
    index &= 7u;
    float value;
    if (index == 0u) value = red0;
    else if (index == 1u) value = red1;
    else if (red0 > red1) value = (float(8u - index) * red0 + float(index - 1u) * red1) / 7.0;
    else if (index < 6u) value = (float(6u - index) * red0 + float(index - 1u) * red1) / 5.0;
    else value = index == 6u ? 0.0 : 1.0;
    int2 texel = block * 4 + int2(t % 4, t / 4);
    if (texel.x < uSize.x && texel.y < uSize.y) imageStore(oTarget, texel, float4(value, 0.0, 0.0, 1.0));
  }
}
