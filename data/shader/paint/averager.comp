// Average colour of a texture, optionally weighted by a pixel mask, into a 16-byte raw buffer:
// (round(r x 255), round(g x 255), round(b x 255), 1) as four uints.
//
// The dispatch has one thread per 4x4 texels and 8x8 threads per group, but the buffer has no
// room for partial sums, so the first group reduces the whole texture: each of its 64 threads
// sums the 4x4 blocks i, i + 64, i + 128, ... (block by block, to keep float sums short), the
// group adds the 64 partial sums, and thread 0 writes the result. Every other group returns at
// once. The result does not depend on the order groups run in.
uniform int2 uResolution;
USE_TEXTURE2D_NOSAMPLER(tSrc);
#ifdef USE_PIXEL_MASK
USE_TEXTURE2D_NOSAMPLER(tPixelMask);
#endif
USE_INTERLOCKED_BUFFER(bAverage, 0);

groupshared float4 sSum[64];
groupshared float sWeight[64];

COMPUTE(8, 8, 1)
{
  if (GROUP_ID.x != 0 || GROUP_ID.y != 0) return;
  int2 blocks = (max(uResolution, int2(1, 1)) + 3) / 4;
  int blockCount = blocks.x * blocks.y;
#ifdef USE_PIXEL_MASK
  uint maskWidth, maskHeight, maskLevels;
  imageSize2D(tPixelMask, maskWidth, maskHeight, maskLevels);
  float2 maskScale = float2(maskWidth, maskHeight) / float2(max(uResolution, int2(1, 1)));
#endif
  float4 sum = float4(0.0, 0.0, 0.0, 0.0);
  float weight = 0.0;
  for (int b = int(GROUP_INDEX); b < blockCount; b += 64) {
    int2 origin = int2(b % blocks.x, b / blocks.x) * 4;
    float4 blockSum = float4(0.0, 0.0, 0.0, 0.0);
    float blockWeight = 0.0;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        int2 texel = origin + int2(x, y);
        if (texel.x >= uResolution.x || texel.y >= uResolution.y) continue;
        float w = 1.0;
#ifdef USE_PIXEL_MASK
        w = imageLoad(tPixelMask, int2(float2(texel) * maskScale)).r;
#endif
        blockSum += imageLoad(tSrc, texel) * w;
        blockWeight += w;
      }
    }
    sum += blockSum;
    weight += blockWeight;
  }
  sSum[GROUP_INDEX] = sum;
  sWeight[GROUP_INDEX] = weight;
  GroupMemoryBarrierWithGroupSync();
  for (uint stride = 32u; stride > 0u; stride >>= 1) {
    if (GROUP_INDEX < stride) {
      sSum[GROUP_INDEX] += sSum[GROUP_INDEX + stride];
      sWeight[GROUP_INDEX] += sWeight[GROUP_INDEX + stride];
    }
    GroupMemoryBarrierWithGroupSync();
  }
  if (GROUP_INDEX == 0) {
    float3 mean = sWeight[0] > 0.0 ? saturate(sSum[0].rgb / sWeight[0]) : float3(0.0, 0.0, 0.0);
    uint3 bytes = uint3(floor(mean * 255.0 + 0.5));
    interlockedStore4(bAverage, 0, uint4(bytes, 1u));
  }
}
