// Test compute stage: reads a texture, reads and writes a load/store image, counts into an
// interlocked buffer and writes a second load/store image it never reads.
uniform int2 uSize;
uniform float uGain;
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_LOADSTORE_TEXTURE2D(float, oAccumulate, 0);
USE_LOADSTORE_TEXTURE2D(float, oResult, 1);
USE_INTERLOCKED_BUFFER(bCounter, 2);

groupshared uint sHits;

COMPUTE(8, 8, 1)
{
  if (GROUP_INDEX == 0) sHits = 0;
  GroupMemoryBarrierWithGroupSync();
  int2 pixel = int2(DISPATCH_THREAD_ID.xy);
  if (all(pixel < uSize)) {
    float4 value = imageLoad(tInput, pixel) * uGain;
    float4 sum = imageLoadRW(oAccumulate, pixel) + value;
    imageStore(oAccumulate, pixel, sum);
    imageStore(oResult, pixel, value);
    uint previous;
    InterlockedAdd(sHits, 1u, previous);
  }
  GroupMemoryBarrierWithGroupSync();
  if (GROUP_INDEX == 0) {
    uint before;
    interlockedAdd(bCounter, 0, sHits, before);
  }
}
