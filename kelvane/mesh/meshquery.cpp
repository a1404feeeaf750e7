/*
 * Answers geometry queries on one mesh by reading its attribute and index arrays directly. Corner
 * fetches check the triangle and the slot widths first, then copy values or hand out pointers. The
 * ray and texture-space queries share one path: a range walker feeds valid triangles to a single
 * triangle test, which narrows the caller's hit record as it goes. The neighbour search instead
 * compares corner positions of one triangle with the rest of the mesh, so it also finds neighbours
 * across seams where vertices are duplicated.
 */
#include "mesh/meshquery.h"

#include <algorithm>
#include <cmath>

namespace orvo {

namespace {

struct V3 {
  float x, y, z;
};
inline V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float distanceSquared(V3 a, V3 b) { return dot(sub(a, b), sub(a, b)); }

// The test of one triangle against a ray; updates r_hit when the triangle is accepted.
inline void testTriangle(MeshTriangleHit& r_hit, V3 p0, V3 p1, V3 p2, V3 origin, V3 direction, bool twoSided,
                         uint32_t number) {
  const V3 e1 = sub(p1, p0), e2 = sub(p2, p0);
  // The normal keeps its unnormalised length, twice the triangle's area. That scale cancels in the
  // distance and in both weights, so no square root is needed.
  const V3 n = cross(e1, e2);
  const float f = -dot(n, direction);
  // f is positive when the ray runs against the normal, that is, meets the front. Two-sided tests
  // reject only f = 0 (parallel ray or zero-area triangle); a negative f still gives a correct t
  // because the numerator changes sign with it.
  if (twoSided ? f == 0.0f : !(f > 0.0f)) return;
  const float t = dot(sub(origin, p0), n) / f;
  // Written as negated comparisons so that a NaN t fails too. The strict < against the best
  // distance so far makes r_hit both result and running limit across the range.
  if (!(t >= 0.0f) || !(t < r_hit.distance)) return;
  const V3 h = {origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
  const V3 w = sub(h, p0);
  // c1 lies in the plane at right angles to e2, so the e2 part of w drops out and the quotient is
  // the share of e1, the weight of p1; c2 does the same for p2. For corners (0,0), (1,0), (0,1)
  // and the point (0.25, 0.25), w1 = -0.25 / -1 = 0.25, w2 = 0.25 and w0 = 0.5.
  const V3 c1 = cross(n, e2);
  const float w1 = dot(c1, w) / dot(c1, e1);
  if (!(w1 >= 0.0f)) return;
  const V3 c2 = cross(n, e1);
  const float w2 = dot(c2, w) / dot(c2, e2);
  if (!(w2 >= 0.0f)) return;
  const float w0 = 1.0f - (w1 + w2);
  if (!(w0 >= 0.0f)) return;
  // Written only after every test has passed, so a rejected triangle leaves the earlier hit whole.
  r_hit.hit = true;
  r_hit.distance = t;
  r_hit.weight0 = w0;
  r_hit.weight1 = w1;
  r_hit.weight2 = w2;
  r_hit.triangle = number;
}

// Runs p_test(triangle number in the range, its three corner vertices) over the range's
// triangles whose corners are all below the vertex count.
template <class Test>
void forRange(const Mesh& p_mesh, uint32_t p_firstIndex, uint32_t p_indexCount, Test p_test) {
  // Summed in 64 bits so that a large start plus count cannot wrap; a range starting past the
  // index count runs no test.
  const uint64_t end = std::min<uint64_t>(uint64_t(p_firstIndex) + p_indexCount, p_mesh.numIndices());
  const uint32_t* index = p_mesh.indices();
  const uint32_t vertices = p_mesh.numVertices();
  for (uint64_t at = p_firstIndex; at + 3 <= end; at += 3) {
    const uint32_t* c = index + at;
    if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices) continue;
    // Skipped triangles still count, so the number maps back to the index array: with a first
    // index of 6, the triangle at index 12 is number 2.
    p_test(uint32_t((at - p_firstIndex) / 3), c);
  }
}

bool triangleCorners(const Mesh& p_mesh, uint32_t p_triangle, const uint32_t*& r_corners) {
  // The 64-bit product keeps a huge triangle number from wrapping into range, and the test must
  // come before the corners are read.
  if (uint64_t(p_triangle) * 3 + 3 > p_mesh.numIndices()) return false;
  r_corners = p_mesh.indices() + 3 * size_t(p_triangle);
  return r_corners[0] < p_mesh.numVertices() && r_corners[1] < p_mesh.numVertices() && r_corners[2] < p_mesh.numVertices();
}

bool hasCornerAttributes(const Mesh& p_mesh) {
  return p_mesh.components(MESH_ATTR_POSITION) >= 3 && p_mesh.components(MESH_ATTR_TEXCOORD0) >= 2 &&
         p_mesh.components(MESH_ATTR_NORMAL) >= 3 && p_mesh.components(MESH_ATTR_TANGENT) >= 3 &&
         p_mesh.components(MESH_ATTR_BITANGENT) >= 3;
}

// Does no checks itself: callers first make sure of hasCornerAttributes and a vertex below the
// count.
void fillCorner(const Mesh& p_mesh, uint32_t p_vertex, float* r_corner) {
  static const uint32_t slots[5] = {MESH_ATTR_POSITION, MESH_ATTR_TEXCOORD0, MESH_ATTR_NORMAL, MESH_ATTR_TANGENT,
                                    MESH_ATTR_BITANGENT};
  // These add up to kMeshCornerFloats (3 + 2 + 3 + 3 + 3 = 14). The source steps by the slot's own
  // component count, so a wider slot's extra components are left out.
  static const uint32_t widths[5] = {3, 2, 3, 3, 3};
  for (int s = 0; s < 5; ++s) {
    const float* value = p_mesh.attribute(slots[s]) + size_t(p_mesh.components(slots[s])) * p_vertex;
    r_corner = std::copy(value, value + widths[s], r_corner);
  }
}

}  // namespace

bool getMeshTriangle(const SmartReference<Mesh>& p_mesh, uint32_t p_triangle, MeshTriangleVertices& r_triangle) {
  const uint32_t* c = nullptr;
  if (!p_mesh || !hasCornerAttributes(*p_mesh) || !triangleCorners(*p_mesh, p_triangle, c)) return false;
  for (int k = 0; k < 3; ++k) fillCorner(*p_mesh, c[k], r_triangle.corner[k]);
  return true;
}

bool getMeshTrianglePointers(const SmartReference<Mesh>& p_mesh, uint32_t p_triangle, const float* r_positions[3],
                             const float* r_texcoords[3], const float** r_normals, const float** r_tangents,
                             const float** r_bitangents) {
  const uint32_t* c = nullptr;
  if (!p_mesh || !triangleCorners(*p_mesh, p_triangle, c)) return false;
  const Mesh& mesh = *p_mesh;
  struct Wanted {
    uint32_t slot, width;
    const float** out;
  } wanted[5] = {{MESH_ATTR_POSITION, 3, r_positions},
                 {MESH_ATTR_TEXCOORD0, 2, r_texcoords},
                 {MESH_ATTR_NORMAL, 3, r_normals},
                 {MESH_ATTR_TANGENT, 3, r_tangents},
                 {MESH_ATTR_BITANGENT, 3, r_bitangents}};
  // All requested slots are checked before any pointer is written, so a failed call leaves the
  // outputs untouched. Slots whose output is null may be absent.
  for (const Wanted& w : wanted) {
    if (w.out && mesh.components(w.slot) < w.width) return false;
  }
  for (const Wanted& w : wanted) {
    if (!w.out) continue;
    for (int k = 0; k < 3; ++k) w.out[k] = mesh.attribute(w.slot) + size_t(mesh.components(w.slot)) * c[k];
  }
  return true;
}

bool getMeshVertex(const SmartReference<Mesh>& p_mesh, uint32_t p_vertex, float r_corner[kMeshCornerFloats]) {
  if (!p_mesh || p_vertex >= p_mesh->numVertices() || !hasCornerAttributes(*p_mesh)) return false;
  fillCorner(*p_mesh, p_vertex, r_corner);
  return true;
}

void intersectMeshTriangles(MeshTriangleHit& r_hit, const SmartReference<Mesh>& p_mesh, const float p_origin[3],
                            const float p_direction[3], bool p_twoSided, uint32_t p_firstIndex, uint32_t p_indexCount) {
  // Reset on each call, even one that tests nothing, so a caller searching several ranges has to
  // keep the nearest result itself.
  r_hit = MeshTriangleHit();
  if (!p_mesh || p_mesh->components(MESH_ATTR_POSITION) < 3) return;
  const Mesh& mesh = *p_mesh;
  const float* positions = mesh.attribute(MESH_ATTR_POSITION);
  const uint32_t stride = mesh.components(MESH_ATTR_POSITION);
  const V3 origin = {p_origin[0], p_origin[1], p_origin[2]};
  const V3 direction = {p_direction[0], p_direction[1], p_direction[2]};
  auto at = [&](uint32_t v) {
    const float* p = positions + size_t(stride) * v;
    return V3{p[0], p[1], p[2]};
  };
  forRange(mesh, p_firstIndex, p_indexCount, [&](uint32_t number, const uint32_t* c) {
    testTriangle(r_hit, at(c[0]), at(c[1]), at(c[2]), origin, direction, p_twoSided, number);
  });
}

void intersectMeshTrianglesUV(MeshTriangleHit& r_hit, const SmartReference<Mesh>& p_mesh, const float p_uv[2],
                              uint32_t p_firstIndex, uint32_t p_indexCount) {
  r_hit = MeshTriangleHit();
  if (!p_mesh || p_mesh->components(MESH_ATTR_TEXCOORD0) < 2) return;
  const Mesh& mesh = *p_mesh;
  const float* uv = mesh.attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t stride = mesh.components(MESH_ATTR_TEXCOORD0);
  // Texture space as the plane z = 0, probed from above: zero-area images have f = 0 and are
  // skipped, both windings are accepted, and every hit is at distance 1, so the first wins.
  const V3 origin = {p_uv[0], p_uv[1], 1.0f};
  const V3 direction = {0.0f, 0.0f, -1.0f};
  auto at = [&](uint32_t v) {
    const float* t = uv + size_t(stride) * v;
    return V3{t[0], t[1], 0.0f};
  };
  forRange(mesh, p_firstIndex, p_indexCount, [&](uint32_t number, const uint32_t* c) {
    testTriangle(r_hit, at(c[0]), at(c[1]), at(c[2]), origin, direction, true, number);
  });
}

bool findTriangleNeighbours(const SmartReference<Mesh>& p_mesh, uint32_t p_triangle, int32_t r_neighbours[3],
                            uint8_t r_edges[3]) {
  const uint32_t* a = nullptr;
  if (!p_mesh || p_mesh->components(MESH_ATTR_POSITION) < 3 || !triangleCorners(*p_mesh, p_triangle, a)) return false;
  const Mesh& mesh = *p_mesh;
  const float* positions = mesh.attribute(MESH_ATTR_POSITION);
  const uint32_t stride = mesh.components(MESH_ATTR_POSITION);
  auto at = [&](uint32_t v) {
    const float* p = positions + size_t(stride) * v;
    return V3{p[0], p[1], p[2]};
  };
  // From here on the outputs count even when the result is false; r_edges is set only for edges
  // that get a neighbour.
  for (int e = 0; e < 3; ++e) r_neighbours[e] = -1;
  const V3 A[3] = {at(a[0]), at(a[1]), at(a[2])};
  // Edge e joins corners e and (e + 1) mod 3; this gives the edge of a pair of corners.
  auto edgeOf = [](int i, int j) { return (i + j == 1) ? 0 : (i + j == 3) ? 1 : 2; };
  int found = 0;
  for (uint32_t t = 0; t < mesh.numTriangles() && found < 3; ++t) {
    const uint32_t* b = nullptr;
    if (t == p_triangle || !triangleCorners(mesh, t, b)) continue;
    const V3 B[3] = {at(b[0]), at(b[1]), at(b[2])};
    int match[3] = {-1, -1, -1};
    int matched = 0;
    for (int i = 0; i < 3; ++i) {
      // With no match among the first two corners, the third cannot bring the total to two.
      if (i == 2 && matched == 0) break;
      for (int j = 0; j < 3; ++j) {
        // The limit is on the squared distance, so corners up to about 0.003 units apart match.
        if (distanceSquared(A[i], B[j]) < 0.00001f) {
          match[i] = j;
          ++matched;
          break;
        }
      }
    }
    // One match is a shared corner only; three mean a triangle over the same corners, which is no
    // neighbour.
    if (matched != 2) continue;
    const bool degenerate = std::sqrt(distanceSquared(B[0], B[1])) < 1e-5f ||
                            std::sqrt(distanceSquared(B[1], B[2])) < 1e-4f ||
                            std::sqrt(distanceSquared(B[0], B[2])) < 1e-4f;
    if (degenerate) continue;
    int i0 = -1, i1 = -1;
    for (int i = 0; i < 3; ++i) {
      if (match[i] < 0) continue;
      (i0 < 0 ? i0 : i1) = i;
    }
    if (match[i0] == match[i1]) continue;  // both corners on one corner of B: no shared edge
    // If corners 1 and 2 of A match corners 0 and 2 of B, edgeA is 1 and edgeB is 2.
    const int edgeA = edgeOf(i0, i1), edgeB = edgeOf(match[i0], match[i1]);
    // Counts edges, not triangles: a later triangle on the same edge replaces the earlier one
    // without bringing the scan closer to its end.
    if (r_neighbours[edgeA] == -1) ++found;
    r_neighbours[edgeA] = int32_t(t);
    r_edges[edgeA] = uint8_t(edgeB);
  }
  return found == 3;
}

}  // namespace orvo
