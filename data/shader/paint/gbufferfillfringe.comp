// G-buffer fringe fill: every skirt texel of the padding lookup within the padding distance of
// its island (uMaxPaddingSDF, never less than uFinalSkirtSizeUV, both in texture-width units),
// and every texel of the first skirt ring, is flagged as filled and takes the normal and
// tangent of its source island texel; skirt texels beyond it are flagged 0. Island texels keep
// what the creation pass wrote. With uFlagsOnly only the flags are written.
#include "gbuffercommon.h"

uniform int2 uBufferSize;
uniform int uFlagsOnly;
uniform float uFinalSkirtSizeUV;
uniform float uMaxPaddingSDF;
uniform int uSkirtPixelCount;
USE_TEXTURE2D_NOSAMPLER(tRasterSkirtIndexMap);
USE_BUFFER(uint2, bRasterIslandPixelsBuffer);
USE_BUFFER(uint4, bRasterSkirtPixelsBuffer);
USE_BUFFER(float, bSkirtSDFBuffer);
USE_LOADSTORE_TEXTURE2D(float, oNormalTangent, 0);
USE_LOADSTORE_TEXTURE2D(float, oFlags, 1);

COMPUTE(8, 8, 1)
{
  int2 p = int2(DISPATCH_THREAD_ID.xy);
  if (p.x >= uBufferSize.x || p.y >= uBufferSize.y) return;
  float index = imageLoad(tRasterSkirtIndexMap, p).x;
  if (index >= 0.0) return;
  uint k = uint(-index + 0.5) - 1u;
  if (k >= uint(uSkirtPixelCount)) return;
  uint4 record = bRasterSkirtPixelsBuffer[k];
  float sdf = bSkirtSDFBuffer[k];
  bool within = record.w <= 1u || sdf <= max(uMaxPaddingSDF, uFinalSkirtSizeUV);
  imageStore(oFlags, p, float4(within ? GBUFFER_FLAG_FILLED : 0.0, 0.0, 0.0, 0.0));
  if (uFlagsOnly != 0 || !within || record.z == 0xFFFFFFFFu) return;
  int2 source = int2(int(record.z & 0xFFFFu), int(record.z >> 16));
  if (source.x >= uBufferSize.x || source.y >= uBufferSize.y) return;
  imageStore(oNormalTangent, p, imageLoadRW(oNormalTangent, source));
}
