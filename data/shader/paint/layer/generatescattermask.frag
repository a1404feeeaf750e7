// The seamless blur's preparation at the size of its working buffers: the padded colour
// (attachment 0) and the scatter mask (attachment 1, two floats), from the padding lookup of
// the G-buffer of this size and the surface crawler's triangle tables.
//
// Mask: island texels 0 (taps read where they land); skirt texels the texture-space offset to
// where the surface goes on across the nearest edge of their triangle: when the triangle on
// the other side of that edge lies elsewhere in UV (a seam), the texel is carried over the
// shared edge into it by the similarity that maps the edge onto its twin (mirrored when the
// other side is mirrored in UV), so a point d outside the edge lands d inside the neighbour;
// at an open border the offset to the skirt record's nearest island texel. Other texels get
// 100 (outside every island). The colour is the source read there.
#include "../gbuffercommon.h"

struct ScatterTriangleUV { float2 a; float2 b; float2 c; };
struct ScatterTrianglePos { float4 p0; float4 p1; float4 p2; uint4 code; };

uniform float2 uSampleOffset;
uniform float2 uPixelSize;
uniform float2 uAspectScale;
uniform int uPaddingNormalMap;
uniform int uFilterHemPixels;
uniform int uFilterTouchingHemPixels;
uniform int uSkirtPixelCount;
uniform int uTriangleCount;
uniform int2 uGBufferSize;
USE_TEXTURE2D(tTexture);
USE_TEXTURE2D_NOSAMPLER(tRasterSkirtIndexMap);
USE_BUFFER(uint4, bRasterSkirtPixelsBuffer);
USE_BUFFER(ScatterTriangleUV, bTriangleUVs);
USE_BUFFER(ScatterTrianglePos, bTrianglePosNeighbors);

float scatterCross(float2 a, float2 b) { return a.x * b.y - a.y * b.x; }
float2 scatterMul(float2 a, float2 b) { return float2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x); }
float2 scatterDiv(float2 a, float2 b) { return scatterMul(a, float2(b.x, -b.y)) / max(dot(b, b), 1e-30); }

float2 scatterSegmentPoint(float2 p, float2 a, float2 b)
{
  float2 ab = b - a;
  float len2 = dot(ab, ab);
  float s = len2 > 0.0 ? saturate(dot(p - a, ab) / len2) : 0.0;
  return a + ab * s;
}

float2 scatterCorner(ScatterTriangleUV t, int i) { return i == 0 ? t.a : (i == 1 ? t.b : t.c); }
float3 scatterPosition(ScatterTrianglePos t, int i) { return i == 0 ? t.p0.xyz : (i == 1 ? t.p1.xyz : t.p2.xyz); }
int scatterNeighbour(ScatterTrianglePos t, int i) { return asint(i == 0 ? t.p0.w : (i == 1 ? t.p1.w : t.p2.w)); }

// Carries a UV point outside triangle p_id (1-based) over its nearest edge into the triangle
// across it when that edge is a seam; false otherwise.
bool scatterAcrossSeam(float2 p_uv, uint p_id, out float2 r_uv)
{
  r_uv = p_uv;
  if (p_id < 1u || p_id > uint(uTriangleCount)) return false;
  float2 aspect = uAspectScale / uAspectScale.x;
  ScatterTriangleUV t = bTriangleUVs[p_id - 1u];
  ScatterTrianglePos tp = bTrianglePosNeighbors[p_id - 1u];
  float2 p = p_uv * aspect;
  float2 c0 = t.a * aspect, c1 = t.b * aspect, c2 = t.c * aspect;
  float area = scatterCross(c1 - c0, c2 - c0);
  int edge = -1;
  float best = 3.4e38;
  for (int e = 0; e < 3; ++e) {
    float2 a = scatterCorner(t, e) * aspect, b = scatterCorner(t, (e + 1) % 3) * aspect;
    float side = scatterCross(b - a, p - a);
    if (side * area > 0.0) continue;  // inside of this edge
    float2 q = scatterSegmentPoint(p, a, b);
    float d = dot(p - q, p - q);
    if (d < best) {
      best = d;
      edge = e;
    }
  }
  if (edge < 0) return false;
  int n = scatterNeighbour(tp, edge);
  if (n < 0 || n >= uTriangleCount) return false;
  ScatterTriangleUV nt = bTriangleUVs[uint(n)];
  ScatterTrianglePos np = bTrianglePosNeighbors[uint(n)];
  float3 pa = scatterPosition(tp, edge), pb = scatterPosition(tp, (edge + 1) % 3);
  int ja = 0, jb = 0;
  float da = 3.4e38, db = 3.4e38;
  for (int k = 0; k < 3; ++k) {
    float3 q = scatterPosition(np, k);
    float ea = dot(q - pa, q - pa), eb = dot(q - pb, q - pb);
    if (ea < da) { da = ea; ja = k; }
    if (eb < db) { db = eb; jb = k; }
  }
  if (ja == jb) return false;
  float2 a = scatterCorner(t, edge) * aspect, b = scatterCorner(t, (edge + 1) % 3) * aspect;
  float2 a2 = scatterCorner(nt, ja) * aspect, b2 = scatterCorner(nt, jb) * aspect;
  float2 ab = b - a, ab2 = b2 - a2;
  if (dot(ab, ab) <= 0.0 || dot(ab2, ab2) <= 0.0) return false;
  if (length(a2 - a) + length(b2 - b) < 1e-6) return false;  // continuous in UV: no seam
  float2 third = scatterCorner(t, (edge + 2) % 3) * aspect;
  float2 other = scatterCorner(nt, 3 - ja - jb) * aspect;
  // Over the edge, the own triangle must land on the side away from the neighbour.
  float2 image = a2 + scatterMul(scatterDiv(third - a, ab), ab2);
  bool mirrored = scatterCross(ab2, image - a2) * scatterCross(ab2, other - a2) > 0.0;
  float2 w = scatterDiv(p - a, ab);
  if (mirrored) w.y = -w.y;
  r_uv = (a2 + scatterMul(w, ab2)) / aspect;
  return true;
}

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  int2 p = int2(IN_POSITION.xy);
  int2 size = max(uGBufferSize, int2(1, 1));
  float2 t = (float2(p) + 0.5) / float2(size);
  float index = imageLoad(tRasterSkirtIndexMap, p).x;
  float2 offset = float2(0.0, 0.0);
  bool outside = index == 0.0;
  if (index < 0.0) {
    uint k = uint(-index + 0.5) - 1u;
    if (k < uint(uSkirtPixelCount)) {
      uint4 record = bRasterSkirtPixelsBuffer[k];
      float2 across;
      if (scatterAcrossSeam(gbufferTexelUV(p, size), record.y, across)) {
        offset = float2(across.x, 1.0 - across.y) - t;
      } else if (record.z != 0xFFFFFFFFu) {
        int2 source = int2(int(record.z & 0xFFFFu), int(record.z >> 16));
        offset = (float2(source) + 0.5) / float2(size) - t;
      }
    }
  }
  OUT_COLOR0 = texture2DLod(tTexture, t + offset, 0.0);
  OUT_COLOR1 = outside ? float4(100.0, 100.0, 0.0, 0.0) : float4(offset, 0.0, 0.0);
}
