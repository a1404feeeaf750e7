// The triangles of one range of a mesh buffer (32-bit indices) that can cover a pixel centre
// of the viewport, in their order, as an index list of their own and the arguments of an
// indexed indirect draw. Four steps, one per define:
//   COVERAGE_PROJECT one thread per vertex of the mesh buffer: its viewport position and
//                   whether clipping leaves it alone, in bCullScreenOut (x, y, 1 or 0, 0);
//   COVERAGE_MARK   one thread per 32 triangles: bit k of word c of bCullMasks is set when
//                   triangle 32 c + k may cover a centre (see coverageKeep);
//   COVERAGE_SCAN   one thread: word c of bCullOffsets = the set bits of the words before c,
//                   then the draw arguments (index count, 1 instance, 0, 0, 0) in bCullArgs;
//   COVERAGE_WRITE  one thread per 32 triangles: the kept triangles' three indices at their
//                   offsets in bCullIndices.
// A triangle is dropped only when no pixel centre lies within kCoverageMargin pixels of it, so
// that neither the rounding of this transform against the vertex stage's nor the rasteriser's
// snapping of corners to its sub-pixel grid can make it cover one: a dropped triangle would not
// have produced a fragment. Triangles that reach behind the eye or past the near or far plane,
// span more than kCoverageSmall pixels or hold a non-finite corner are always kept.
// The mesh buffer's words are read through its typed views, a fraction of a storage load's
// cost on the software driver: the three 32-bit indices of a triangle as one element of
// bMeshIndexTriples, positions through bMeshVertexTriples (compact records, two elements a
// record) with COVERAGE_VERTEX_TRIPLES, through bMeshVertexWords (one word an element) with
// COVERAGE_VERTEX_TEXELS, else as storage words of bMeshVertices.
// Without a step's define (a file checked on its own) it is the projection step.
#if !defined(COVERAGE_PROJECT) && !defined(COVERAGE_MARK) && !defined(COVERAGE_SCAN) && !defined(COVERAGE_WRITE)
#define COVERAGE_PROJECT
#endif

uniform int uCullTriangleCount;

#if defined(COVERAGE_MARK) || defined(COVERAGE_WRITE)
uniform int uCullFirstTriangle;
USE_TYPEDBUFFER(uint3, bMeshIndexTriples);

uint3 coverageCorners(uint p_triangle)
{
  return bMeshIndexTriples[uint(uCullFirstTriangle) + p_triangle];
}
#endif

#ifdef COVERAGE_PROJECT
uniform float4x4 uCullMatrix;
uniform float2 uCullViewportSize;
uniform int uCullRecordWords;
uniform int uCullVertexCount;
#if defined(COVERAGE_VERTEX_TRIPLES)
USE_TYPEDBUFFER(uint3, bMeshVertexTriples);
#elif defined(COVERAGE_VERTEX_TEXELS)
USE_TYPEDBUFFER(uint, bMeshVertexWords);
#else
USE_RAWBUFFER(bMeshVertices);
#endif
USE_LOADSTORE_TYPEDBUFFER(uint4, bCullScreenOut, 0);

float3 coveragePosition(uint p_vertex)
{
#if defined(COVERAGE_VERTEX_TRIPLES)
  return asfloat(bMeshVertexTriples[p_vertex * 2u]);
#elif defined(COVERAGE_VERTEX_TEXELS)
  uint first = p_vertex * uint(uCullRecordWords);
  return asfloat(uint3(bMeshVertexWords[first], bMeshVertexWords[first + 1u], bMeshVertexWords[first + 2u]));
#else
  return asfloat(rawLoad3(bMeshVertices, p_vertex * uint(uCullRecordWords)));
#endif
}

COMPUTE(64, 1, 1)
{
  uint v = DISPATCH_THREAD_ID.x;
  if (v >= uint(uCullVertexCount)) return;
  float4 clip = mul(uCullMatrix, float4(coveragePosition(v), 1.0));
  // Inside the clip volume's depth range with a positive w: clipping leaves the vertex alone.
  bool unclipped = clip.w > 0.0 && clip.z >= 0.0 && clip.z <= clip.w;
  float2 screen = unclipped ? (clip.xy / clip.w * 0.5 + 0.5) * uCullViewportSize : float2(0.0, 0.0);
  bCullScreenOut[v] = uint4(asuint(screen), unclipped ? 1u : 0u, 0u);
}
#endif

#ifdef COVERAGE_MARK
USE_TYPEDBUFFER(uint4, bCullScreen);
USE_INTERLOCKED_BUFFER(bCullMasks, 0);

static const float kCoverageMargin = 1.0 / 64.0;
static const float kCoverageSmall = 4.0;

float coverageSegmentDistance(float2 p_point, float2 p_a, float2 p_b)
{
  float2 edge = p_b - p_a;
  float length2 = dot(edge, edge);
  float t = length2 > 0.0 ? saturate(dot(p_point - p_a, edge) / length2) : 0.0;
  return length(p_a + t * edge - p_point);
}

float coverageEdge(float2 p_a, float2 p_b, float2 p_point)
{
  return (p_b.x - p_a.x) * (p_point.y - p_a.y) - (p_b.y - p_a.y) * (p_point.x - p_a.x);
}

// Whether the point lies within the margin of the closed triangle (either winding).
bool coverageNear(float2 p_point, float2 p_a, float2 p_b, float2 p_c)
{
  float e0 = coverageEdge(p_a, p_b, p_point);
  float e1 = coverageEdge(p_b, p_c, p_point);
  float e2 = coverageEdge(p_c, p_a, p_point);
  if ((e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) || (e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0)) return true;
  float d = min(coverageSegmentDistance(p_point, p_a, p_b),
                min(coverageSegmentDistance(p_point, p_b, p_c), coverageSegmentDistance(p_point, p_c, p_a)));
  return d <= kCoverageMargin;
}

bool coverageKeep(uint p_triangle)
{
  uint3 corners = coverageCorners(p_triangle);
  uint4 s0 = bCullScreen[corners.x];
  uint4 s1 = bCullScreen[corners.y];
  uint4 s2 = bCullScreen[corners.z];
  if ((s0.z & s1.z & s2.z) == 0u) return true;
  float2 a = asfloat(s0.xy);
  float2 b = asfloat(s1.xy);
  float2 c = asfloat(s2.xy);
  float2 low = min(a, min(b, c));
  float2 high = max(a, max(b, c));
  // Written so that a NaN keeps the triangle.
  if (!(high.x - low.x <= kCoverageSmall && high.y - low.y <= kCoverageSmall)) return true;
  // Pixel centres k + 0.5 from the lowest to the highest one within the margin of the box.
  float2 first = ceil(low - 0.5 - kCoverageMargin);
  float2 last = floor(high - 0.5 + kCoverageMargin);
  if (first.x > last.x || first.y > last.y) return false;
  for (float y = first.y; y <= last.y; y += 1.0)
    for (float x = first.x; x <= last.x; x += 1.0)
      if (coverageNear(float2(x, y) + 0.5, a, b, c)) return true;
  return false;
}

COMPUTE(64, 1, 1)
{
  uint word = DISPATCH_THREAD_ID.x;
  uint count = uint(uCullTriangleCount);
  if (word * 32u >= count) return;
  uint mask = 0u;
  for (uint k = 0u; k < 32u; ++k)
  {
    uint tri = word * 32u + k;
    if (tri < count && coverageKeep(tri)) mask |= 1u << k;
  }
  interlockedStore(bCullMasks, word, mask);
}
#endif

#ifdef COVERAGE_SCAN
USE_RAWBUFFER(bCullMasks);
USE_INTERLOCKED_BUFFER(bCullOffsets, 0);
USE_INTERLOCKED_BUFFER(bCullArgs, 1);

COMPUTE(1, 1, 1)
{
  uint words = (uint(uCullTriangleCount) + 31u) / 32u;
  uint total = 0u;
  for (uint word = 0u; word < words; ++word)
  {
    interlockedStore(bCullOffsets, word, total);
    total += countbits(rawLoad(bCullMasks, word));
  }
  interlockedStore4(bCullArgs, 0u, uint4(total * 3u, 1u, 0u, 0u));
  interlockedStore(bCullArgs, 4u, 0u);
}
#endif

#ifdef COVERAGE_WRITE
USE_RAWBUFFER(bCullMasks);
USE_RAWBUFFER(bCullOffsets);
USE_INTERLOCKED_BUFFER(bCullIndices, 0);

COMPUTE(64, 1, 1)
{
  uint word = DISPATCH_THREAD_ID.x;
  uint count = uint(uCullTriangleCount);
  if (word * 32u >= count) return;
  uint mask = rawLoad(bCullMasks, word);
  uint next = rawLoad(bCullOffsets, word);
  while (mask != 0u)
  {
    uint k = firstbitlow(mask);
    mask &= mask - 1u;
    interlockedStore3(bCullIndices, next * 3u, coverageCorners(word * 32u + k));
    ++next;
  }
}
#endif
