// UV triangle map smear: spreads the triangle identifiers outward from the islands, one ring
// of texels per pass (uPadPass = p writes ring p + 1). An empty texel next to texels of rings
// 0 .. p (green 1 .. p + 1) takes, among their triangles (in the first pass also those
// triangles' position neighbours, which reach across seams and small triangles; later rings
// inherit the choice), the one nearest to its centre in UV (ties to the lower identifier), and
// green p + 2. Each triangle is measured once per texel. Texels written in this pass carry green p + 2 and are not read as sources before the
// next pass, so the result does not depend on the order texels run in.
// The first pass counts the texels it writes in bWritten's first word: when it writes none, no
// later pass can write any either.
// With CLEAR_COUNT_BUFFER the pass zeroes the count buffer (per-texel scratch) instead.
struct TriangleUV { float2 a; float2 b; float2 c; };
struct TrianglePosNeighbours { float4 p0; float4 p1; float4 p2; uint4 code; };

uniform int2 uBufferSize;
uniform int uPadPass;
uniform int uTriangleCount;
USE_BUFFER(TriangleUV, bTriangleUVs);
USE_BUFFER(TrianglePosNeighbours, bTrianglePosNeighbors);
USE_LOADSTORE_TEXTURE2D(float, oMap, 0);
USE_INTERLOCKED_BUFFER(bCount, 1);
#ifndef CLEAR_COUNT_BUFFER
USE_INTERLOCKED_BUFFER(bWritten, 2);
#endif

float segmentDistance2(float2 p, float2 a, float2 b)
{
  float2 ab = b - a;
  float len2 = dot(ab, ab);
  float s = len2 > 0.0 ? saturate(dot(p - a, ab) / len2) : 0.0;
  float2 d = p - (a + ab * s);
  return dot(d, d);
}

float cross2(float2 a, float2 b) { return a.x * b.y - a.y * b.x; }

// Squared distance in texels from p to the triangle (0 inside).
float triangleDistance2(float2 p, uint t)
{
  float2 scale = float2(uBufferSize);
  TriangleUV uv = bTriangleUVs[t];
  float2 a = uv.a * scale, b = uv.b * scale, c = uv.c * scale;
  float d0 = cross2(b - a, p - a), d1 = cross2(c - b, p - b), d2 = cross2(a - c, p - c);
  bool inside = (d0 >= 0.0 && d1 >= 0.0 && d2 >= 0.0) || (d0 <= 0.0 && d1 <= 0.0 && d2 <= 0.0);
  if (inside && abs(cross2(b - a, c - a)) > 0.0) return 0.0;
  return min(segmentDistance2(p, a, b), min(segmentDistance2(p, b, c), segmentDistance2(p, c, a)));
}

void consider(float2 p, uint id, inout uint bestId, inout float bestD)
{
  if (id == 0u || id > uint(uTriangleCount)) return;
  float d = triangleDistance2(p, id - 1u);
  if (d < bestD || (d == bestD && id < bestId)) {
    bestD = d;
    bestId = id;
  }
}

COMPUTE(8, 8, 1)
{
  int2 p = int2(DISPATCH_THREAD_ID.xy);
  if (p.x >= uBufferSize.x || p.y >= uBufferSize.y) return;
#ifdef CLEAR_COUNT_BUFFER
  interlockedStore(bCount, uint(p.y * uBufferSize.x + p.x), 0u);
#else
  if (imageLoadRW(oMap, p).x != 0.0) return;
  float2 centre = float2(float(p.x) + 0.5, float(uBufferSize.y - p.y) - 0.5);
  uint bestId = 0u;
  float bestD = 3.4e38;
  float maxRing = float(uPadPass) + 1.5;
  uint seen[8];
  uint seenCount = 0u;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      int2 q = p + int2(dx, dy);
      if ((dx == 0 && dy == 0) || q.x < 0 || q.y < 0 || q.x >= uBufferSize.x || q.y >= uBufferSize.y) continue;
      float4 v = imageLoadRW(oMap, q);
      if (v.x < 0.5 || v.y < 0.5 || v.y > maxRing) continue;
      uint id = uint(v.x + 0.5);
      if (id > uint(uTriangleCount)) continue;
      bool known = false;
      for (uint s = 0u; s < seenCount; ++s) known = known || seen[s] == id;
      if (known) continue;
      seen[seenCount] = id;
      seenCount += 1u;
      consider(centre, id, bestId, bestD);
      if (uPadPass == 0) {
        int n0 = asint(bTrianglePosNeighbors[id - 1u].p0.w);
        int n1 = asint(bTrianglePosNeighbors[id - 1u].p1.w);
        int n2 = asint(bTrianglePosNeighbors[id - 1u].p2.w);
        if (n0 >= 0) consider(centre, uint(n0) + 1u, bestId, bestD);
        if (n1 >= 0) consider(centre, uint(n1) + 1u, bestId, bestD);
        if (n2 >= 0) consider(centre, uint(n2) + 1u, bestId, bestD);
      }
    }
  }
  if (bestId != 0u) {
    imageStore(oMap, p, float4(float(bestId), float(uPadPass) + 2.0, 0.0, 0.0));
    if (uPadPass == 0) {
      uint previous = 0u;
      interlockedAdd(bWritten, 0, 1u, previous);
    }
  }
#endif
}
