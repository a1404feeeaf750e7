// G-buffer pad pass: closes the one-texel gap rasterisation leaves along triangle edges. Pass 0
// gives every uncovered texel with a covered 8-neighbour the average of their normals and
// tangents and marks it in the count buffer (only uncovered texels are written and only
// covered ones are read, so the result does not depend on the order texels run in); pass 1
// flags the marked texels as filled and clears their marks.
#include "gbuffercommon.h"

uniform int2 uBufferSize;
uniform int uPadPass;
USE_LOADSTORE_TEXTURE2D(float, oNormalTangent, 0);
USE_LOADSTORE_TEXTURE2D(float, oFlags, 1);
USE_INTERLOCKED_BUFFER(bCount, 2);

COMPUTE(8, 8, 1)
{
  int2 p = int2(DISPATCH_THREAD_ID.xy);
  if (p.x >= uBufferSize.x || p.y >= uBufferSize.y) return;
  uint at = uint(p.y * uBufferSize.x + p.x);
  if (uPadPass == 1) {
    if (interlockedLoad(bCount, at) != 0u) {
      imageStore(oFlags, p, float4(GBUFFER_FLAG_FILLED, 0.0, 0.0, 0.0));
      interlockedStore(bCount, at, 0u);
    }
    return;
  }
  if (imageLoadRW(oFlags, p).r > 0.25) return;
  float3 n = float3(0.0, 0.0, 0.0);
  float3 t = float3(0.0, 0.0, 0.0);
  int found = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      int2 q = p + int2(dx, dy);
      if ((dx == 0 && dy == 0) || q.x < 0 || q.y < 0 || q.x >= uBufferSize.x || q.y >= uBufferSize.y) continue;
      if (imageLoadRW(oFlags, q).r < 0.75) continue;
      float4 e = imageLoadRW(oNormalTangent, q);
      n += gbufferDecodeOct(e.xy);
      t += gbufferDecodeOct(e.zw);
      found += 1;
    }
  }
  if (found == 0) return;
  float3 nn = length(n) > 1e-12 ? normalize(n) : float3(0.0, 0.0, 1.0);
  t -= nn * dot(nn, t);
  float3 tt = length(t) > 1e-12 ? normalize(t) : (abs(nn.x) < 0.9 ? normalize(cross(nn, float3(1.0, 0.0, 0.0))) : normalize(cross(nn, float3(0.0, 1.0, 0.0))));
  imageStore(oNormalTangent, p, float4(gbufferEncodeOct(nn), gbufferEncodeOct(tt)));
  interlockedStore(bCount, at, 1u);
}
