// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/surfacetracer.h"

#include <algorithm>
#include <cmath>

#include "paint/surfacemath.h"

namespace orvo {

using namespace surf;

Vector4 barycentricCoordinates(const Vector4& p_point, const Vector4& p_a, const Vector4& p_b, const Vector4& p_c) {
  const Vector4 v = sub(p_point, p_a), e1 = sub(p_b, p_a), e2 = sub(p_c, p_a);
  const Vector4 n = cross(e1, e2);
  // Crossing the normal with e2 gives an in-plane vector at right angles to e2, so its dot product
  // with v keeps only the e1 share; n1 does the same for e2. With a = (0,0,0), b = (1,0,0), c =
  // (0,1,0) and the point (0.25, 0.5, 7), beta is 0.25, gamma 0.5 and alpha 0.25; the height 7
  // drops out. Weights outside the triangle come out negative and are not clamped.
  const Vector4 n2 = cross(n, e2), n1 = cross(n, e1);
  const float beta = dot(n2, v) / dot(n2, e1);
  const float gamma = dot(n1, v) / dot(n1, e2);
  const float alpha = 1.0f - beta - gamma;
  // A triangle of no area has no weights of its own: its first corner takes the point.
  if (!std::isfinite(alpha) || !std::isfinite(beta) || !std::isfinite(gamma)) return {1.0f, 0.0f, 0.0f, 0.0f};
  return {alpha, beta, gamma, 0.0f};
}

bool readTrianglePositions(const Mesh& p_mesh, uint32_t p_triangle, Vector4 (&r_corners)[3]) {
  const float* positions = p_mesh.attribute(MESH_ATTR_POSITION);
  const uint32_t width = p_mesh.components(MESH_ATTR_POSITION);
  // The range test is done in 64 bits because walks pass UINT32_MAX for "no triangle": in 32 bits
  // 4294967295 * 3 + 3 would wrap to 0 and pass.
  if (!positions || width < 3 || !p_mesh.indices() || uint64_t(p_triangle) * 3 + 3 > p_mesh.numIndices()) return false;
  const uint32_t* corner = p_mesh.indices() + 3 * size_t(p_triangle);
  for (int k = 0; k < 3; ++k) {
    // A failure here can leave the earlier corners already written, so r_corners may only be used
    // after a true result.
    if (corner[k] >= p_mesh.numVertices()) return false;
    const float* p = positions + size_t(width) * corner[k];
    r_corners[k] = {p[0], p[1], p[2], 1.0f};
  }
  return true;
}

namespace {

// The sliver rule of the neighbour search: the first edge is allowed to be ten times shorter.
bool isDegenerateTriangle(const Vector4 (&c)[3]) {
  // These are absolute edge lengths, so a long triangle with three collinear corners passes and
  // can still be a neighbour; isSliver catches that kind during a walk. NaN lengths would compare
  // false and pass too, which is why callers test finiteCorners first.
  return length(sub(c[0], c[1])) < 0.00001f || length(sub(c[1], c[2])) < 0.0001f || length(sub(c[0], c[2])) < 0.0001f;
}

bool finiteCorners(const Vector4 (&c)[3]) { return finite3(c[0]) && finite3(c[1]) && finite3(c[2]); }

// A triangle of (almost) no area: twice its area at most 1e-5 of its longest edge squared.
bool isSliver(const Vector4 (&c)[3]) {
  const Vector4 a = sub(c[1], c[0]), b = sub(c[2], c[1]), e = sub(c[0], c[2]);
  const float longest = std::max({dot(a, a), dot(b, b), dot(e, e)});
  // Relative to the longest edge, the test does not depend on scale. Corners (0,0,0), (1,0,0),
  // (0.5,0.000001,0) give 1e-6 against 1e-5 and count as a sliver; with <=, three coincident
  // corners (0 against 0) do as well.
  return length(cross(a, b)) <= 1e-5f * longest;
}

float distanceToSegment(const Vector4& p_point, const Vector4& p_a, const Vector4& p_b) {
  const Vector4 ab = sub(p_b, p_a), ap = sub(p_point, p_a);
  const float l2 = dot(ab, ab);
  // Clamping measures to the nearer end when the foot of the perpendicular lies beyond the
  // segment; a segment of no length is measured to p_a instead of dividing by zero.
  const float t = l2 > 0.0f ? std::clamp(dot(ap, ab) / l2, 0.0f, 1.0f) : 0.0f;
  return length(sub(ap, mul(ab, t)));
}

// The edge through two matched corners: 0 and 1 give 0, else 1 and 2 give 1, else 0 and 2 give 2.
int edgeThrough(const bool (&matched)[3]) {
  // Expects exactly two matched corners, since the last return is taken without a test; apply
  // ensures this by counting the matches first.
  if (matched[0] && matched[1]) return 0;
  if (matched[1] && matched[2]) return 1;
  return 2;
}

}  // namespace

void SurfaceTracer::setMesh(const SmartReference<Mesh>& p_mesh) {
  // The comparison is by object, so setting the same mesh again after its positions were edited in
  // place keeps every cached answer.
  if (!p_mesh || p_mesh.get() == m_mesh.get()) return;
  m_mesh = p_mesh;
  m_triangleCount = p_mesh->numIndices() / 3;
  m_known.assign(m_triangleCount, 0);
  m_usable.assign(m_triangleCount, 0);
  m_cache.assign(m_triangleCount, TriangleNeighbours());
  // An empty m_cornerMasks is what tells buildOctantMasks to run again, so it must be cleared with
  // the mesh.
  m_cornerMasks.clear();
  m_cornerMasks.shrink_to_fit();
  m_triangleMasks.clear();
  m_triangleMasks.shrink_to_fit();
  m_patchFailed = false;
  m_candidatesBuilt = false;
  m_vertexStart.clear();
  m_vertexTriangles.clear();
  m_cornerCells.clear();
}

bool SurfaceTracer::isUsableTriangle(uint32_t p_triangle) const {
  // The memo is filled from a const method, hence the mutable member. Zero means not yet tested,
  // so a negative answer needs its own value, -1.
  if (p_triangle < m_usable.size() && m_usable[p_triangle] != 0) return m_usable[p_triangle] > 0;
  Vector4 c[3];
  const bool usable = m_mesh && readTrianglePositions(*m_mesh, p_triangle, c) && finiteCorners(c) && !isDegenerateTriangle(c);
  if (p_triangle < m_usable.size()) m_usable[p_triangle] = usable ? 1 : -1;
  return usable;
}

bool SurfaceTracer::getTriangleNeighbours(uint32_t p_triangle, TriangleNeighbours& r_neighbours) {
  if (!m_mesh || p_triangle >= m_triangleCount) return false;
  if (m_known[p_triangle]) {
    r_neighbours = m_cache[p_triangle];
    return true;
  }
  TriangleNeighbours found;
  // A failed search is not cached and leaves r_neighbours untouched. A successful one is cached
  // even if all three entries are -1, so border triangles are not searched again.
  if (!computeTriangleNeighbours(p_triangle, found.neighbour, found.edge)) return false;
  m_cache[p_triangle] = found;
  m_known[p_triangle] = 1;
  r_neighbours = found;
  return true;
}

void SurfaceTracer::buildOctantMasks() {
  if (!m_mesh || !m_cornerMasks.empty()) return;
  const Mesh& mesh = *m_mesh;
  const float* positions = mesh.attribute(MESH_ATTR_POSITION);
  const uint32_t width = mesh.components(MESH_ATTR_POSITION);
  const uint32_t count = m_triangleCount * 3;
  // Both arrays are sized before the early returns below, because the search indexes
  // m_triangleMasks by triangle. Masks left at zero share no octant with anything, so the passes
  // then find nothing.
  m_cornerMasks.assign(count, 0);
  m_triangleMasks.assign(m_triangleCount, 0);
  if (!positions || width < 3 || !mesh.indices()) return;
  const uint32_t* index = mesh.indices();
  auto position = [&](uint32_t p_entry, Vector4& r_p) {
    if (index[p_entry] >= mesh.numVertices()) return false;
    r_p = fromFloats(positions + size_t(width) * index[p_entry]);
    return finite3(r_p);
  };
  // The centroid weighs a vertex by its uses; non-finite corners take no part (and get no
  // octant, so they meet no other triangle).
  double sum[3] = {0, 0, 0};
  uint64_t used = 0;
  Vector4 p;
  for (uint32_t i = 0; i < count; ++i) {
    if (!position(i, p)) continue;
    sum[0] += p.x;
    sum[1] += p.y;
    sum[2] += p.z;
    ++used;
  }
  if (used == 0) return;
  const Vector4 centre = {float(sum[0] / double(used)), float(sum[1] / double(used)), float(sum[2] / double(used)), 0};
  for (uint32_t i = 0; i < count; ++i) {
    if (!position(i, p)) continue;
    const float d[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
    uint8_t mask = 0;
    for (int x = 0; x < 2; ++x)
      for (int y = 0; y < 2; ++y)
        for (int z = 0; z < 2; ++z) {
          // The two halves of an axis overlap between -0.01 and 0.01, so corners that match within
          // the much smaller position tolerance still share an octant when the centre plane runs
          // between them. An offset of (0.5, 0.005, -2) is in both y halves: bits 4 and 6, mask
          // 80.
          const bool sx = x ? d[0] > -0.01f : d[0] < 0.01f;
          const bool sy = y ? d[1] > -0.01f : d[1] < 0.01f;
          const bool sz = z ? d[2] > -0.01f : d[2] < 0.01f;
          if (sx && sy && sz) mask |= uint8_t(1u << (4 * x + 2 * y + z));
        }
    m_cornerMasks[i] = mask;
    // The triangle's mask joins the octants of its corners, not of its area. That is enough for
    // the filter, since neighbours have to share corners.
    m_triangleMasks[i / 3] |= mask;
  }
}

namespace {

constexpr float kCellSize = 0.001f;  // above the pass's tolerance, sqrt(1e-7)

// Floor keeps all cells the same width: -0.0004 falls in cell -1 and 0.0004 in cell 0, where
// truncation would put both in a double-width cell 0.
int64_t cellOf(float p_value) { return int64_t(std::floor(double(p_value) / double(kCellSize))); }

}  // namespace

void SurfaceTracer::buildCandidateLists() {
  if (m_candidatesBuilt || !m_mesh) return;
  m_candidatesBuilt = true;
  const Mesh& mesh = *m_mesh;
  const uint32_t* index = mesh.indices();
  const uint32_t vertices = mesh.numVertices();
  if (!index) return;
  m_vertexStart.assign(size_t(vertices) + 1, 0);
  for (uint32_t i = 0; i < 3 * m_triangleCount; ++i)
    if (index[i] < vertices) ++m_vertexStart[index[i] + 1];
  // Turns the counts, stored one place later, into offsets: counts 2, 0, 3 become starts 0, 2, 2,
  // 5, and vertex v owns the entries from start v up to start v + 1.
  for (uint32_t v = 0; v < vertices; ++v) m_vertexStart[v + 1] += m_vertexStart[v];
  m_vertexTriangles.assign(m_vertexStart.back(), 0);
  std::vector<uint32_t> fill(m_vertexStart.begin(), m_vertexStart.end() - 1);
  for (uint32_t i = 0; i < 3 * m_triangleCount; ++i) {
    const uint32_t v = index[i];
    if (v >= vertices) continue;
    // A triangle using a vertex twice is listed once.
    const uint32_t t = i / 3;
    if (fill[v] > m_vertexStart[v] && m_vertexTriangles[fill[v] - 1] == t) continue;
    m_vertexTriangles[fill[v]++] = t;
  }
  // Slots were counted per index entry, so a triangle using a vertex twice leaves one unfilled. It
  // is marked with UINT32_MAX, which candidatesByIndex skips; left at 0 it would read as triangle
  // 0.
  for (uint32_t v = 0; v < vertices; ++v)
    for (uint32_t k = fill[v]; k < m_vertexStart[v + 1]; ++k) m_vertexTriangles[k] = UINT32_MAX;

  // One word per corner: the cell's hash in the high half, the triangle in the low half, so a
  // plain sort orders by cell and then by triangle. Hash collisions only add candidates.
  m_cornerCells.clear();
  m_cornerCells.reserve(size_t(m_triangleCount) * 3);
  Vector4 c[3];
  for (uint32_t t = 0; t < m_triangleCount; ++t) {
    if (!readTrianglePositions(mesh, t, c)) continue;
    for (int k = 0; k < 3; ++k)
      if (finite3(c[k]))
        m_cornerCells.push_back((spatialCellHash(cellOf(c[k].x), cellOf(c[k].y), cellOf(c[k].z)) & 0xffffffff00000000ull) | t);
  }
  std::sort(m_cornerCells.begin(), m_cornerCells.end());
}

void SurfaceTracer::candidatesByIndex(uint32_t p_v0, uint32_t p_v1, std::vector<uint32_t>& r_out) const {
  r_out.clear();
  for (uint32_t v : {p_v0, p_v1}) {
    if (size_t(v) + 1 >= m_vertexStart.size()) continue;
    for (uint32_t k = m_vertexStart[v]; k < m_vertexStart[v + 1]; ++k)
      if (m_vertexTriangles[k] != UINT32_MAX) r_out.push_back(m_vertexTriangles[k]);
  }
  // The order matters as well as the duplicates: when several triangles share an edge, apply lets
  // a later candidate replace an earlier one, so the sort decides which is kept.
  std::sort(r_out.begin(), r_out.end());
  r_out.erase(std::unique(r_out.begin(), r_out.end()), r_out.end());
}

void SurfaceTracer::candidatesByPosition(const Vector4& p_q0, const Vector4& p_q1, std::vector<uint32_t>& r_out) const {
  r_out.clear();
  for (const Vector4& q : {p_q0, p_q1}) {
    const int64_t x = cellOf(q.x), y = cellOf(q.y), z = cellOf(q.z);
    // The position tolerance is about 0.00032, less than one 0.001 cell, so a matching corner is
    // at most one cell away on each axis. For example, x = 0.00095 is in cell 0 and x = 0.00105 in
    // cell 1.
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const uint64_t cell = spatialCellHash(x + dx, y + dy, z + dz) & 0xffffffff00000000ull;
          // The key has a zero low half, which sorts at or before every triangle of the cell, so
          // lower_bound lands on the cell's first entry.
          for (auto it = std::lower_bound(m_cornerCells.begin(), m_cornerCells.end(), cell);
               it != m_cornerCells.end() && (*it & 0xffffffff00000000ull) == cell; ++it)
            r_out.push_back(uint32_t(*it & 0xffffffffu));
        }
  }
  std::sort(r_out.begin(), r_out.end());
  r_out.erase(std::unique(r_out.begin(), r_out.end()), r_out.end());
}

bool SurfaceTracer::computeTriangleNeighbours(uint32_t p_triangle, int32_t (&r_neighbours)[3], uint8_t (&r_edges)[3]) {
  for (int k = 0; k < 3; ++k) {
    r_neighbours[k] = -1;
    r_edges[k] = 0;
  }
  if (!m_mesh || uint64_t(p_triangle) * 3 + 3 > m_mesh->numIndices() || !m_mesh->indices()) return false;
  Mesh& mesh = *m_mesh;
  Vector4 q[3];
  // A source that cannot be read or is not finite meets nothing.
  if (!readTrianglePositions(mesh, p_triangle, q) || !finiteCorners(q)) return true;

  // The mesh's own adjacency first; its answers are checked by the same rule as the passes'.
  if (!m_patchFailed) {
    TrianglePatch patch;
    if (mesh.getTrianglePatch(p_triangle, patch)) {
      int found = 0;
      for (int e = 0; e < 3; ++e) {
        const int32_t t = patch.neighbours[e];
        // An unusable neighbour from the adjacency is dropped and its slot stays -1, open to the
        // passes below.
        if (t < 0 || patch.neighbourCorners[e] < 0 || !isUsableTriangle(uint32_t(t))) continue;
        r_neighbours[e] = t;
        r_edges[e] = uint8_t(patch.neighbourCorners[e]);
        ++found;
      }
      // With any edge still open the search goes on, since the passes can find a neighbour by
      // position where the vertices are split.
      if (found == 3) return true;
    } else {
      m_patchFailed = true;
    }
  }

  buildOctantMasks();
  const uint32_t* index = mesh.indices();
  const uint32_t* source = index + 3 * size_t(p_triangle);
  const uint8_t sourceMask = m_triangleMasks.empty() ? 0 : m_triangleMasks[p_triangle];
  int filled = 0;
  // Step 4's rule for candidate t with the source corners matched to t's corners (-1: none).
  auto apply = [&](uint32_t t, const int (&match)[3]) {
    bool sourceMatched[3] = {false, false, false}, candidateMatched[3] = {false, false, false};
    int matches = 0;
    for (int k = 0; k < 3; ++k) {
      if (match[k] < 0) continue;
      sourceMatched[k] = true;
      candidateMatched[match[k]] = true;
      ++matches;
    }
    // One match is only a touching corner and three is a triangle on the same corners; just two
    // make a shared edge.
    if (matches != 2) return false;
    Vector4 c[3];
    if (!readTrianglePositions(mesh, t, c) || !finiteCorners(c) || isDegenerateTriangle(c)) return false;
    // Source indices (10, 11, 12) against candidate (12, 11, 20) match source corners 1 and 2 and
    // candidate corners 0 and 1, so slot 1 receives the candidate with edge 0.
    const int slot = edgeThrough(sourceMatched);
    if (r_neighbours[slot] == -1) ++filled;
    r_neighbours[slot] = int32_t(t);
    r_edges[slot] = uint8_t(edgeThrough(candidateMatched));
    return filled >= 3;
  };
  buildCandidateLists();
  std::vector<uint32_t> candidates;
  // Pass one: shared vertex indices (the triangles at corner 0 or 1, in index order).
  candidatesByIndex(source[0], source[1], candidates);
  for (uint32_t t : candidates) {
    if (t == p_triangle || t >= m_triangleCount || !(m_triangleMasks[t] & sourceMask)) continue;
    const uint32_t* other = index + 3 * size_t(t);
    bool hasCorner = false;
    for (int c = 0; c < 3; ++c) hasCorner |= other[c] == source[0] || other[c] == source[1];
    if (!hasCorner) continue;
    int match[3] = {-1, -1, -1};
    // Each candidate corner may serve one source corner only; otherwise a source that repeats a
    // vertex would count the same corner twice.
    bool taken[3] = {false, false, false};
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        if (!taken[c] && other[c] == source[k]) {
          match[k] = c;
          taken[c] = true;
          break;
        }
    if (apply(t, match)) return true;
  }
  // Pass two: shared positions, which joins triangles across split vertices (the triangles with
  // a corner near corner 0 or 1: corner 2 alone cannot make a match).
  candidatesByPosition(q[0], q[1], candidates);
  for (uint32_t t : candidates) {
    if (t == p_triangle || t >= m_triangleCount || !(m_triangleMasks[t] & sourceMask)) continue;
    Vector4 c[3];
    if (!readTrianglePositions(mesh, t, c)) continue;
    int match[3] = {-1, -1, -1};
    bool taken[3] = {false, false, false};
    for (int k = 0; k < 3; ++k) {
      if (k == 2 && match[0] < 0 && match[1] < 0) break;
      for (int j = 0; j < 3; ++j) {
        const Vector4 d = sub(q[k], c[j]);
        // The limit is on the squared distance: corners 0.0003 apart match (9e-8), corners 0.0004
        // apart do not (1.6e-7).
        if (!taken[j] && d.x * d.x <= 0.0000001f && d.z * d.z <= 0.0000001f && dot(d, d) < 0.0000001f) {
          match[k] = j;
          taken[j] = true;
          break;
        }
      }
    }
    if (apply(t, match)) return true;
  }
  return true;
}

bool SurfaceTracer::traceStep(uint32_t p_triangle, Vector4& r_direction, Vector4& r_point, int32_t& r_exitEdge,
                              float& r_remaining, int32_t p_entryEdge, Vector4& r_normal) {
  Vector4 p[3];
  if (!m_mesh || !readTrianglePositions(*m_mesh, p_triangle, p) || !finiteCorners(p)) return false;
  if (!finite3(r_point) || !finite3(r_direction)) return false;
  const Vector4 e[3] = {sub(p[1], p[0]), sub(p[2], p[1]), sub(p[0], p[2])};
  const Vector4 n = triangleNormal(p[0], p[1], p[2]);
  r_normal = n;

  // Puts the point back on this triangle's plane, which a point carried over from the previous
  // triangle may have left slightly.
  Vector4 P = sub(r_point, mul(n, dot(sub(r_point, p[0]), n)));
  Vector4 w = barycentricCoordinates(P, p[0], p[1], p[2]);
  // A point on or outside an edge is pulled one percent towards the centroid, so that its distance
  // to the edges is not zero below. Weights (0, 0.5, 0.5) become about (0.0033, 0.4983, 0.4983);
  // the targets add up to 1, so the sum is kept.
  if (w.x < 0.00001f || w.y < 0.00001f || w.z < 0.00001f) {
    w.x += (0.33333f - w.x) * 0.01f;
    w.y += (0.33334f - w.y) * 0.01f;
    w.z += (0.33333f - w.z) * 0.01f;
    P = add(add(mul(p[0], w.x), mul(p[1], w.y)), mul(p[2], w.z));
  }

  Vector4 D = r_direction;
  if (p_entryEdge < 0 || p_entryEdge > 2) {
    D = normalized(sub(D, mul(n, dot(D, n))));
  } else {
    // Folds the direction over the shared edge: the part along the edge stays, and the rest keeps
    // its length but turns into this plane, preserving the angle to the edge. With the edge along
    // x and Q = (0,0,1), (0.6, 0.8, 0) becomes (0.6, 0, 0.8).
    const Vector4 u = normalized(e[p_entryEdge]);
    const Vector4 Q = normalized(cross(n, u));
    const float a = dot(D, u);
    const Vector4 R = sub(D, mul(u, a));
    float m = length(R);
    // Next to a corner a direction pointing against Q keeps that side instead of being turned
    // over. The pull above leaves a point exactly on a corner with a weight of about 0.9933, still
    // over this limit.
    if (dot(R, Q) < 0.0f && std::max({w.x, w.y, w.z}) > 0.99f) m = -m;
    D = normalized(add(mul(Q, m), mul(u, a)));
  }
  D.w = r_direction.w;
  // Written as a negated comparison so that a NaN length ends the walk too.
  if (!(length(D) >= 0.01f)) return false;

  for (int i = 0; i < 3; ++i) {
    // Starts after the entry edge and tries that edge last: entry 1 gives the order 2, 0, 1.
    const int k = (p_entryEdge >= 0 && p_entryEdge <= 2) ? (p_entryEdge + 1 + i) % 3 : i;
    const Vector4& V = p[k];
    const float L = length(e[k]);
    if (!(L > 0.0f)) continue;
    const Vector4 u = mul(e[k], 1.0f / L);
    const Vector4 S = sub(V, P);
    const Vector4 Sp = sub(S, mul(u, dot(S, u)));
    const float d = length(Sp);
    if (!(d > 0.0f)) continue;
    const float speed = dot(D, Sp) / d;
    if (!(speed >= 0.0001f)) continue;
    float t = d / speed;
    // s is where the line meets the edge, as a fraction of its length. From (0.25, 0.25) along +x
    // in the triangle (0,0), (1,0), (0,1), edge 1 is reached after t = 0.5 at (0.75, 0.25), so s =
    // 0.25; outside 0 to 1 the line misses the edge.
    const float s = dot(sub(add(P, mul(D, t)), V), u) / L;
    if (!(s >= 0.0f && s <= 1.0f)) continue;
    // Must be decided before t is cut to the remaining distance. In that example, with 0.2 left,
    // the edge is not reached and the step ends inside at (0.45, 0.25).
    r_exitEdge = t > r_remaining ? -1 : k;
    t = std::min(t, r_remaining);
    const float keepW = r_point.w;
    r_point = add(P, mul(D, t));
    r_point.w = keepW;
    r_remaining -= t;
    r_direction = D;
    return true;
  }
  return false;
}

std::vector<TracePoint> SurfaceTracer::trace(uint32_t p_triangle, const Vector4& p_point, Vector4& r_direction,
                                             float p_distance) {
  std::vector<TracePoint> path;
  TracePoint start;
  start.point = p_point;
  start.direction = r_direction;
  start.triangle = p_triangle;
  path.push_back(start);
  if (!(p_distance > 0.0f)) return path;
  float remaining = p_distance;
  // No entry edge yet, so the first step projects the direction onto the plane instead of folding
  // it.
  int32_t entry = -1;
  uint32_t triangle = p_triangle;
  Vector4 point = p_point;
  uint32_t steps = 0;
  while (remaining > 0.0f && steps < kMaxSteps) {
    int32_t exitEdge = -1;
    Vector4 normal = {0, 0, 0, 0};
    if (!traceStep(triangle, r_direction, point, exitEdge, remaining, entry, normal)) break;
    ++steps;
    TriangleNeighbours neighbours;
    const bool known = getTriangleNeighbours(triangle, neighbours);
    TracePoint record;
    record.point = point;
    record.normal = normal;
    record.direction = r_direction;
    record.triangle = triangle;
    record.travelled = p_distance - remaining;
    path.push_back(record);
    if (exitEdge < 0) break;
    // Without a neighbour the next step fails on the invalid number and the walk ends here.
    triangle = known ? uint32_t(neighbours.neighbour[exitEdge]) : UINT32_MAX;
    // The neighbour's own number of the shared edge becomes the entry edge, about which the next
    // step folds the direction.
    entry = known ? neighbours.edge[exitEdge] : -1;
    // A sliver of no area (a T-junction's collinear triangle) has no plane to walk in: the line
    // goes on into the triangle across the sliver's edge that the point lies on.
    for (int hop = 0; hop < 8 && entry >= 0 && triangle < m_triangleCount; ++hop) {
      // A hop uses no distance and adds no record. The limit of 8 keeps slivers that lead back to
      // each other from looping forever.
      Vector4 c[3];
      TriangleNeighbours across;
      if (!readTrianglePositions(*m_mesh, triangle, c) || !finiteCorners(c) || !isSliver(c) ||
          !getTriangleNeighbours(triangle, across))
        break;
      int nearest = -1;
      float best = 0.0f;
      for (int k = 0; k < 3; ++k) {
        // The entry edge is left out, as it would lead straight back. For a sliver (0,0,0),
        // (2,0,0), (1,0,0) entered by edge 0 at x = 0.4, edge 1 is 0.6 away and edge 2 is 0 away,
        // so the walk continues across edge 2.
        if (k == entry) continue;
        const float d = distanceToSegment(point, c[k], c[(k + 1) % 3]);
        if (nearest < 0 || d < best) nearest = k, best = d;
      }
      triangle = across.neighbour[nearest] < 0 ? UINT32_MAX : uint32_t(across.neighbour[nearest]);
      entry = across.edge[nearest];
    }
  }
  return path;
}

}  // namespace orvo
