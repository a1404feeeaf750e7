// Index map of the UV padding lookup: classifies the smeared UV triangle map's texels into
// island texels (green 1: a triangle covers them) and skirt texels (green 2 and more: the
// smeared band), counts them in the counter's first and second words and writes each texel's
// record index: island record k as k + 1, skirt record k as -(k + 1), 0 for neither.
uniform int2 uBufferSize;
USE_TEXTURE2D_NOSAMPLER(tSmearUVTriangle);
USE_LOADSTORE_TEXTURE2D(float, oIndexMap, 0);
USE_INTERLOCKED_BUFFER(bCounter, 1);

COMPUTE(8, 8, 1)
{
  int2 p = int2(DISPATCH_THREAD_ID.xy);
  if (p.x >= uBufferSize.x || p.y >= uBufferSize.y) return;
  float4 v = imageLoad(tSmearUVTriangle, p);
  float index = 0.0;
  uint previous = 0u;
  if (v.x >= 0.5 && v.y >= 0.5) {
    if (v.y < 1.5) {
      interlockedAdd(bCounter, 0, 1u, previous);
      index = float(previous + 1u);
    } else {
      interlockedAdd(bCounter, 1, 1u, previous);
      index = -float(previous + 1u);
    }
  }
  imageStore(oIndexMap, p, float4(index, 0.0, 0.0, 0.0));
}
