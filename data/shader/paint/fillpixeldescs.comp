// Pixel descriptors of the UV padding lookup, one thread per texel of the index map:
//   island record (8 bytes):  uint2(x | y << 16, triangle identifier)
//   skirt record (16 bytes):  uint4(x | y << 16, triangle identifier, source texel x | y << 16
//                             or 0xFFFFFFFF, ring) - the source is the island texel nearest to
//                             the closest point of the texel's triangle, ring the smear ring
//   skirt distance (float):   distance from the texel centre to the border edges of the island
//                             of its triangle, in texture-width units (v scaled by h / w); an
//                             island without border edges (or an identifier past
//                             uTotalUVIslands) measures to the triangle itself.
// bBorderEdgeOffsets holds per island identifier i (entry i - 1) the (first, end) range of its
// border edges, bounded here by uTotalBorderEdges.
// FILL_ALL_PIXELS writes both record kinds (attachments 0 island, 1 skirt, 2 distances);
// FILL_ISLAND_PIXELS alone the island records (0) and FILL_SKIRT_PIXELS the skirt records (0),
// each with the distances in attachment 1.
#include "gbuffercommon.h"

struct TriangleUV { float2 a; float2 b; float2 c; };

uniform int2 uBufferSize;
uniform float2 uHalfPixelSize;
uniform float2 uAspectScale;
uniform int uTrislandIDsSize;
uniform int uIslandBufferSize;
uniform int uSkirtBufferSize;
uniform int uTotalUVIslands;
uniform int uTotalBorderEdges;
USE_TEXTURE2D_NOSAMPLER(tIndexMap);
USE_TEXTURE2D_NOSAMPLER(tSmearUVTriangle);
USE_BUFFER(uint, bTrislandIDs);
USE_BUFFER(TriangleUV, bTriangleUVs);
USE_BUFFER(float4, bBorderUVEdges);
USE_BUFFER(uint2, bBorderEdgeOffsets);
#if defined(FILL_ALL_PIXELS)
USE_LOADSTORE_BUFFER(uint2, oIslandPixels, 0);
USE_LOADSTORE_BUFFER(uint4, oSkirtPixels, 1);
USE_LOADSTORE_BUFFER(float, oSkirtSDF, 2);
#elif defined(FILL_ISLAND_PIXELS)
USE_LOADSTORE_BUFFER(uint2, oIslandPixels, 0);
USE_LOADSTORE_BUFFER(float, oSkirtSDF, 1);
#else
USE_LOADSTORE_BUFFER(uint4, oSkirtPixels, 0);
USE_LOADSTORE_BUFFER(float, oSkirtSDF, 1);
#endif

float2 closestOnSegment(float2 p, float2 a, float2 b)
{
  float2 ab = b - a;
  float len2 = dot(ab, ab);
  float s = len2 > 0.0 ? saturate(dot(p - a, ab) / len2) : 0.0;
  return a + ab * s;
}

float cross2(float2 a, float2 b) { return a.x * b.y - a.y * b.x; }

// The closest point of the triangle to p (p itself inside).
float2 closestOnTriangle(float2 p, TriangleUV t)
{
  float d0 = cross2(t.b - t.a, p - t.a), d1 = cross2(t.c - t.b, p - t.b), d2 = cross2(t.a - t.c, p - t.c);
  bool inside = (d0 >= 0.0 && d1 >= 0.0 && d2 >= 0.0) || (d0 <= 0.0 && d1 <= 0.0 && d2 <= 0.0);
  if (inside && abs(cross2(t.b - t.a, t.c - t.a)) > 0.0) return p;
  float2 q0 = closestOnSegment(p, t.a, t.b), q1 = closestOnSegment(p, t.b, t.c), q2 = closestOnSegment(p, t.c, t.a);
  float e0 = dot(p - q0, p - q0), e1 = dot(p - q1, p - q1), e2 = dot(p - q2, p - q2);
  return e0 <= e1 && e0 <= e2 ? q0 : (e1 <= e2 ? q1 : q2);
}

// UV scaled so that both axes count in texture-width units (v by h / w): distances and
// closest points are measured there, as texels see them.
float2 widthUnits(float2 uv)
{
  return uv * (uAspectScale / uAspectScale.x);
}

uint packTexel(int2 p) { return uint(p.x) | (uint(p.y) << 16); }

bool isIslandTexel(int2 q)
{
  if (q.x < 0 || q.y < 0 || q.x >= uBufferSize.x || q.y >= uBufferSize.y) return false;
  float4 v = imageLoad(tSmearUVTriangle, q);
  return v.x >= 0.5 && v.y >= 0.5 && v.y < 1.5;
}

COMPUTE(8, 8, 1)
{
  int2 p = int2(DISPATCH_THREAD_ID.xy);
  if (p.x >= uBufferSize.x || p.y >= uBufferSize.y) return;
  float index = imageLoad(tIndexMap, p).x;
  if (index == 0.0) return;
  float4 smeared = imageLoad(tSmearUVTriangle, p);
  uint id = uint(smeared.x + 0.5);
#if defined(FILL_ALL_PIXELS) || defined(FILL_ISLAND_PIXELS)
  if (index > 0.0) {
    uint k = uint(index + 0.5) - 1u;
    if (k < uint(uIslandBufferSize)) oIslandPixels[k] = uint2(packTexel(p), id);
    return;
  }
#endif
  if (index > 0.0) return;
  uint k = uint(-index + 0.5) - 1u;
  float2 uv = gbufferTexelUV(p, uBufferSize);
  float sdf = 0.0;
  uint source = 0xFFFFFFFFu;
  if (id >= 1u && id <= uint(uTrislandIDsSize)) {
    TriangleUV tri = bTriangleUVs[id - 1u];
    // The island texel nearest to the closest point of the triangle.
    float2 scale = uAspectScale / uAspectScale.x;
    float2 p0 = widthUnits(uv);
    TriangleUV scaled;
    scaled.a = widthUnits(tri.a);
    scaled.b = widthUnits(tri.b);
    scaled.c = widthUnits(tri.c);
    float2 c = closestOnTriangle(p0, scaled) / scale;
    int2 q = int2(floor(c.x * float(uBufferSize.x)), floor((1.0 - c.y) * float(uBufferSize.y)));
    float best = 3.4e38;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        int2 r = q + int2(dx, dy);
        if (!isIslandTexel(r)) continue;
        float2 d = (gbufferTexelUV(r, uBufferSize) - c) * float2(uBufferSize);
        float e = dot(d, d);
        if (e < best) {
          best = e;
          source = packTexel(r);
        }
      }
    }
    // The distance to the island's border edges.
    uint island = bTrislandIDs[id - 1u];
    bool measured = false;
    if (island >= 1u && island - 1u < uint(uTotalUVIslands)) {
      uint2 range = bBorderEdgeOffsets[island - 1u];
      uint first = range.x;
      uint last = min(range.y, uint(uTotalBorderEdges));
      float d = 3.4e38;
      for (uint e = first; e < last; ++e) {
        float4 edge = bBorderUVEdges[e];
        d = min(d, length(p0 - closestOnSegment(p0, widthUnits(edge.xy), widthUnits(edge.zw))));
      }
      if (last > first) {
        sdf = d;
        measured = true;
      }
    }
    if (!measured) sdf = length(p0 - widthUnits(c));
  }
#if defined(FILL_ALL_PIXELS) || defined(FILL_SKIRT_PIXELS)
  if (k < uint(uSkirtBufferSize)) oSkirtPixels[k] = uint4(packTexel(p), id, source, uint(smeared.y + 0.5) - 1u);
#endif
  oSkirtSDF[k] = sdf;
}
