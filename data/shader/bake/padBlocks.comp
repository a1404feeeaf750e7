// Edge padding's survey of a map: for every 16 x 16 block of tInput, bit 0 when it holds a
// covered texel (alpha above 0, the test of the padding step) and bit 1 when it holds an
// uncovered one, at word uBlockFirst + row x uBlockCount.x + column of the block list. One
// thread per block.
USE_TEXTURE2D(tInput);
USE_LOADSTORE_BUFFER(uint, oBlocks, 0);
uniform int2 uBlockCount;
uniform int uBlockFirst;

COMPUTE(8, 8, 1)
{
  if (DISPATCH_THREAD_ID.x >= uint(uBlockCount.x) || DISPATCH_THREAD_ID.y >= uint(uBlockCount.y)) return;
  uint w, h, mips;
  imageSize2D(tInput, w, h, mips);
  int2 origin = int2(DISPATCH_THREAD_ID.xy) * 16;
  int2 end = min(origin + int2(16, 16), int2(int(w), int(h)));
  uint flags = 0u;
  for (int y = origin.y; y < end.y; ++y)
  {
    for (int x = origin.x; x < end.x; ++x)
      flags |= imageLoad(tInput, int2(x, y)).a > 0.0 ? 1u : 2u;
  }
  oBlocks[uint(uBlockFirst) + DISPATCH_THREAD_ID.y * uint(uBlockCount.x) + DISPATCH_THREAD_ID.x] = flags;
}
