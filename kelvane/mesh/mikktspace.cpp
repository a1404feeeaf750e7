#include "mesh/mikktspace.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <vector>

#include "core/rangeworkers.h"
#include "mesh/vec3.h"

namespace orvo {

namespace {

constexpr uint32_t kDegenerate = 1;
constexpr uint32_t kOrientPreserving = 2;
constexpr uint32_t kGroupWithAny = 4;  // no usable tangent of its own: joins any group
constexpr uint32_t kNone = UINT32_MAX;

// Items per range on the range workers unless the input says otherwise.
constexpr uint32_t kTrianglesPerRange = 8192;
constexpr uint32_t kVerticesPerRange = 2048;

inline bool notZero(float p_value) { return std::fabs(p_value) > FLT_MIN; }
inline bool notZero(const Vec3& v) { return notZero(v.x) || notZero(v.y) || notZero(v.z); }
inline Vec3 unit(const Vec3& v) { return v * (1.0f / length(v)); }
// The part of p_v perpendicular to the unit normal p_n, made unit length when not zero.
inline Vec3 projected(const Vec3& p_v, const Vec3& p_n) {
  Vec3 v = p_v - p_n * dot(p_n, p_v);
  return notZero(v) ? unit(v) : v;
}

inline bool sameBytes(const Vec3& a, const Vec3& b) {
  uint32_t x[3], y[3];
  std::memcpy(x, &a, 12);
  std::memcpy(y, &b, 12);
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

// projected() of four vectors (x, y, z lanes) onto four normals at once in SSE lanes, by the same
// operations in the same order, so each result is the same to the bit; the first p_lanes
// results are stored.
inline void projectedLanes(__m128 x, __m128 y, __m128 z, __m128 nx, __m128 ny, __m128 nz, Vec3* r_out, uint32_t p_lanes) {
  const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, x), _mm_mul_ps(ny, y)), _mm_mul_ps(nz, z));
  const __m128 vx = _mm_sub_ps(x, _mm_mul_ps(nx, d));
  const __m128 vy = _mm_sub_ps(y, _mm_mul_ps(ny, d));
  const __m128 vz = _mm_sub_ps(z, _mm_mul_ps(nz, d));
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 smallest = _mm_set1_ps(FLT_MIN);
  const __m128 keep = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(_mm_and_ps(vx, magnitude), smallest),
                                          _mm_cmpgt_ps(_mm_and_ps(vy, magnitude), smallest)),
                                _mm_cmpgt_ps(_mm_and_ps(vz, magnitude), smallest));
  const __m128 length =
      _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz)));
  const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), length);
  auto pick = [&](__m128 v) { return _mm_or_ps(_mm_and_ps(keep, _mm_mul_ps(v, inverse)), _mm_andnot_ps(keep, v)); };
  alignas(16) float ox[4], oy[4], oz[4];
  _mm_store_ps(ox, pick(vx));
  _mm_store_ps(oy, pick(vy));
  _mm_store_ps(oz, pick(vz));
  for (uint32_t lane = 0; lane < p_lanes; ++lane) r_out[lane] = Vec3{ox[lane], oy[lane], oz[lane]};
}

// Four vectors' lanes, for projectedLanes.
inline void lanesOf(const Vec3 p_v[4], __m128& r_x, __m128& r_y, __m128& r_z) {
  r_x = _mm_setr_ps(p_v[0].x, p_v[1].x, p_v[2].x, p_v[3].x);
  r_y = _mm_setr_ps(p_v[0].y, p_v[1].y, p_v[2].y, p_v[3].y);
  r_z = _mm_setr_ps(p_v[0].z, p_v[1].z, p_v[2].z, p_v[3].z);
}

// Set in full by initTriangles (no constructor, so the array is not filled twice).
struct TriInfo {
  int32_t neighbour[3];  // across edge e (corner e to corner e + 1), -1 for none
  int32_t group[3];      // the group of each corner, -1 until it has one
  Vec3 os, ot;           // tangent directions, signed by orientation
  uint32_t flags;
};

// A group's faces are m_groupFaces[first, first + count) (groups made one after another).
struct Group {
  uint32_t vertex;  // the shared vertex all its corners use
  bool orientPreserving;
  uint32_t first;
  uint32_t count;
};

// One range's working arrays for the groups it makes and evaluates.
struct GroupScratch {
  std::vector<uint32_t> faces, stack, order, members, subMembers, subFirst, subCount;
  std::vector<Vec3> subSpaces, projectedS, projectedT;
  std::vector<uint64_t> rows, subRows;  // groups of up to 64 faces: sub-groups as bit sets
  std::vector<uint8_t> any;
};

// An edge of the triangles at its lower vertex: the higher vertex, the face and which edge.
struct Edge {
  uint32_t hi, face, edge;
};

class MikkRun {
 public:
  MikkRun(const MikkTSpaceInput& p_input, float* r_out, uint32_t p_stride, float p_threshold)
      : m_in(p_input), m_count(p_input.triangles), m_out(r_out), m_stride(p_stride) {
    m_thresholdCos = std::cos(p_threshold * 3.14159265358979323846f / 180.0f);
  }

  void run();

 private:
  // A corner's own values, through the index array.
  Vec3 position(uint32_t p_corner) const {
    return load(m_in.positions + size_t(m_in.positionStride) * m_in.indices[p_corner]);
  }
  Vec3 normal(uint32_t p_corner) const {
    return load(m_in.normals + size_t(m_in.normalStride) * m_in.indices[p_corner]);
  }
  const float* texcoord(uint32_t p_corner) const {
    return m_in.texcoords + size_t(m_in.texcoordStride) * m_in.indices[p_corner];
  }
  uint32_t rangeSize(uint32_t p_default) const { return m_in.rangeSize ? m_in.rangeSize : p_default; }

  void shareVertices();
  void initTriangles();
  void listCorners();
  void buildNeighbours();
  void pairEdgesAt(uint32_t p_vertex, std::vector<Edge>& r_edges);
  void groupsByVertex();
  void groupsInOrder();
  void flood(uint32_t p_face, uint32_t p_vertex, bool p_orient, int32_t p_id, std::vector<uint32_t>& r_faces,
             std::vector<uint32_t>& r_stack);
  void groupSpaces(uint32_t p_vertex, bool p_orient, const uint32_t* p_faces, uint32_t p_count, GroupScratch& r_scratch);
  Vec3 evalSpace(const GroupScratch& p_scratch, const uint32_t* p_faces, uint32_t p_vertex, const Vec3& p_normal) const;
  void writeSpace(uint32_t p_corner, const Vec3& p_os, bool p_orient) const {
    float* out = m_out + size_t(m_stride) * p_corner;
    out[0] = p_os.x, out[1] = p_os.y, out[2] = p_os.z, out[3] = p_orient ? 1.0f : -1.0f;
  }
  void degenerateEpilogue();

  const MikkTSpaceInput& m_in;
  const uint32_t m_count;
  float* const m_out;
  const uint32_t m_stride;
  float m_thresholdCos;
  // Per corner its vertex. Vertices are numbered in order of their first corner, so they
  // compare as those corners do.
  std::vector<uint32_t> m_vertex;
  std::vector<uint32_t> m_vertexCorner;  // per vertex its first corner
  // Per vertex the corners of healthy triangles at it, in triangle order:
  // m_corners[m_cornerStart[v], m_cornerStart[v + 1]).
  std::vector<uint32_t> m_cornerStart, m_corners;
  std::unique_ptr<TriInfo[]> m_tri;  // indexed by input face
  bool m_anyGroupWithAny = false;    // among the healthy triangles
  bool m_anyDegenerate = false;
  std::vector<Group> m_groups;
  std::vector<uint32_t> m_groupFaces;
};

// Corners with equal position, normal and texture coordinate share one vertex (values compare
// as floats: -0.0 equals 0.0, NaN never matches, not even a corner of the same input vertex).
// Input vertices are matched first (hashed in ranges, then put in a table in vertex order), and
// each corner takes its input vertex's match as its vertex, whose first corner is found in
// ranges. With a NaN among the values, the vertices are numbered in order of their first corner
// on one thread instead, each corner of a vertex with a NaN a vertex of its own.
void MikkRun::shareVertices() {
  const uint32_t vertices = m_in.vertices;
  auto values = [&](uint32_t p_vertex, float r_value[8]) {
    std::memcpy(r_value, m_in.positions + size_t(m_in.positionStride) * p_vertex, 12);
    std::memcpy(r_value + 3, m_in.normals + size_t(m_in.normalStride) * p_vertex, 12);
    std::memcpy(r_value + 6, m_in.texcoords + size_t(m_in.texcoordStride) * p_vertex, 8);
  };
  // Per input vertex the hash of its values, and whether one is a NaN.
  std::vector<uint64_t> hashes(vertices);
  std::vector<uint8_t> nans(vertices);
  std::atomic<bool> anyNan{false};
  forEachRange(vertices, rangeSize(kVerticesPerRange), [&](uint32_t p_first, uint32_t p_end) {
    bool found = false;
    for (uint32_t v = p_first; v < p_end; ++v) {
      float value[8];
      values(v, value);
      uint64_t hash = 1469598103934665603ull;
      bool nan = false;
      for (int k = 0; k < 8; ++k) {
        nan = nan || value[k] != value[k];
        const float canonical = value[k] == 0.0f ? 0.0f : value[k];
        uint32_t bits;
        std::memcpy(&bits, &canonical, 4);
        hash = (hash ^ bits) * 1099511628211ull;
      }
      hashes[v] = hash;
      nans[v] = nan;
      found = found || nan;
    }
    if (found) anyNan = true;
  });
  // Per input vertex the first input vertex of equal values, kNone for one with a NaN.
  std::vector<uint32_t> match(vertices);
  uint32_t tableSize = 1024;
  while (tableSize < 2 * uint64_t(vertices)) tableSize *= 2;
  std::vector<uint32_t> table(tableSize, kNone);
  for (uint32_t v = 0; v < vertices; ++v) {
    if (nans[v]) {
      match[v] = kNone;
      continue;
    }
    match[v] = v;
    const uint64_t hash = hashes[v];
    for (uint32_t at = uint32_t(hash ^ (hash >> 32)) & (tableSize - 1);; at = (at + 1) & (tableSize - 1)) {
      const uint32_t other = table[at];
      if (other == kNone) {
        table[at] = v;
        break;
      }
      if (hashes[other] != hash) continue;
      float value[8], known[8];
      values(v, value);
      values(other, known);
      bool same = true;
      for (int k = 0; k < 8 && same; ++k) same = known[k] == value[k];
      if (same) {
        match[v] = other;
        break;
      }
    }
  }
  const uint32_t corners = 3 * m_count;
  m_vertex.resize(corners);
  if (!anyNan) {
    m_vertexCorner.assign(vertices, kNone);
    forEachRange(corners, rangeSize(3 * kTrianglesPerRange), [&](uint32_t p_first, uint32_t p_end) {
      for (uint32_t c = p_first; c < p_end; ++c) {
        const uint32_t v = match[m_in.indices[c]];
        m_vertex[c] = v;
        std::atomic_ref<uint32_t> first(m_vertexCorner[v]);
        uint32_t known = first.load(std::memory_order_relaxed);
        while (c < known && !first.compare_exchange_weak(known, c, std::memory_order_relaxed)) {
        }
      }
    });
    return;
  }
  std::vector<uint32_t> number(vertices, kNone);  // per matched input vertex: its vertex
  m_vertexCorner.clear();
  for (uint32_t c = 0; c < corners; ++c) {
    const uint32_t v = match[m_in.indices[c]];
    uint32_t* known = v == kNone ? nullptr : &number[v];
    if (!known || *known == kNone) {
      if (known) *known = uint32_t(m_vertexCorner.size());
      m_vertex[c] = uint32_t(m_vertexCorner.size());
      m_vertexCorner.push_back(c);
    } else {
      m_vertex[c] = *known;
    }
  }
}

void MikkRun::initTriangles() {
  m_tri.reset(new TriInfo[m_count]);
  std::atomic<bool> anyGroupWithAny{false}, anyDegenerate{false};
  forEachRange(m_count, rangeSize(kTrianglesPerRange), [&](uint32_t p_first, uint32_t p_end) {
    bool groupWithAny = false, degenerate = false;
    for (uint32_t f = p_first; f < p_end; ++f) {
      TriInfo& info = m_tri[f];
      for (int k = 0; k < 3; ++k) info.neighbour[k] = info.group[k] = -1;
      info.os = info.ot = Vec3{0, 0, 0};
      info.flags = kGroupWithAny;
      const Vec3 p0 = position(3 * f), p1 = position(3 * f + 1), p2 = position(3 * f + 2);
      const auto eq = [](const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
      if (eq(p0, p1) || eq(p0, p2) || eq(p1, p2)) {
        info.flags |= kDegenerate;
        degenerate = true;
        continue;
      }
      const float *t0 = texcoord(3 * f), *t1 = texcoord(3 * f + 1), *t2 = texcoord(3 * f + 2);
      const float t21x = t1[0] - t0[0], t21y = t1[1] - t0[1], t31x = t2[0] - t0[0], t31y = t2[1] - t0[1];
      const Vec3 d1 = p1 - p0, d2 = p2 - p0;
      const float signedArea = t21x * t31y - t21y * t31x;
      const Vec3 os = d1 * t31y - d2 * t21y;
      const Vec3 ot = d1 * -t31x + d2 * t21x;
      if (signedArea > 0) info.flags |= kOrientPreserving;
      if (notZero(signedArea)) {
        const float area = std::fabs(signedArea);
        const float lenOs = length(os), lenOt = length(ot);
        const float sign = (info.flags & kOrientPreserving) ? 1.0f : -1.0f;
        if (notZero(lenOs)) info.os = os * (sign / lenOs);
        if (notZero(lenOt)) info.ot = ot * (sign / lenOt);
        if (notZero(lenOs / area) && notZero(lenOt / area)) info.flags &= ~kGroupWithAny;
      }
      groupWithAny = groupWithAny || (info.flags & kGroupWithAny);
    }
    if (groupWithAny) anyGroupWithAny = true;
    if (degenerate) anyDegenerate = true;
  });
  m_anyGroupWithAny = anyGroupWithAny;
  m_anyDegenerate = anyDegenerate;
}

// The corners of healthy triangles by vertex, in triangle order: counted and placed in ranges,
// then each vertex's few corners sorted.
void MikkRun::listCorners() {
  const uint32_t vertices = uint32_t(m_vertexCorner.size());
  const uint32_t range = rangeSize(kTrianglesPerRange);
  m_cornerStart.assign(size_t(vertices) + 1, 0);
  forEachRange(m_count, range, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t f = p_first; f < p_end; ++f) {
      if (m_tri[f].flags & kDegenerate) continue;
      for (uint32_t c = 0; c < 3; ++c)
        std::atomic_ref<uint32_t>(m_cornerStart[m_vertex[3 * f + c] + 1]).fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (size_t v = 1; v <= vertices; ++v) m_cornerStart[v] += m_cornerStart[v - 1];
  m_corners.resize(m_cornerStart[vertices]);
  std::vector<uint32_t> at(m_cornerStart.begin(), m_cornerStart.end() - 1);
  forEachRange(m_count, range, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t f = p_first; f < p_end; ++f) {
      if (m_tri[f].flags & kDegenerate) continue;
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t place = std::atomic_ref<uint32_t>(at[m_vertex[3 * f + c]]).fetch_add(1, std::memory_order_relaxed);
        m_corners[place] = 3 * f + c;
      }
    }
  });
  forEachRange(vertices, rangeSize(kVerticesPerRange), [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t v = p_first; v < p_end; ++v) {
      uint32_t* first = m_corners.data() + m_cornerStart[v];
      uint32_t* end = m_corners.data() + m_cornerStart[v + 1];
      std::sort(first, end);
    }
  });
}

// Edges are paired in the order of (lower vertex, higher vertex, face, edge): each edge takes
// the first later edge of the same vertices that runs the other way and is still unpaired. The
// edges of one lower vertex pair among themselves only, so vertices are paired in ranges.
void MikkRun::pairEdgesAt(uint32_t p_vertex, std::vector<Edge>& r_edges) {
  r_edges.clear();
  for (uint32_t k = m_cornerStart[p_vertex]; k < m_cornerStart[p_vertex + 1]; ++k) {
    const uint32_t f = m_corners[k] / 3, c = m_corners[k] % 3;
    // The two edges at corner c, in edge order.
    const uint32_t before = c > 0 ? c - 1 : 2;
    for (uint32_t e : {std::min(c, before), std::max(c, before)}) {
      const uint32_t a = m_vertex[3 * f + e], b = m_vertex[3 * f + (e + 1) % 3];
      const uint32_t other = a == p_vertex ? b : a;
      if (other > p_vertex) r_edges.push_back({other, f, e});
    }
  }
  const size_t count = r_edges.size();
  if (count < 2) return;
  std::sort(r_edges.begin(), r_edges.end(), [](const Edge& a, const Edge& b) {
    return a.hi != b.hi ? a.hi < b.hi : a.face != b.face ? a.face < b.face : a.edge < b.edge;
  });
  auto start = [&](const Edge& e) { return m_vertex[3 * e.face + e.edge]; };
  for (size_t i = 0; i < count; ++i) {
    const Edge& a = r_edges[i];
    TriInfo& ta = m_tri[a.face];
    if (ta.neighbour[a.edge] != -1) continue;
    for (size_t j = i + 1; j < count && r_edges[j].hi == a.hi; ++j) {
      const Edge& b = r_edges[j];
      TriInfo& tb = m_tri[b.face];
      if (start(b) != start(a) && tb.neighbour[b.edge] == -1) {
        ta.neighbour[a.edge] = int32_t(b.face);
        tb.neighbour[b.edge] = int32_t(a.face);
        break;
      }
    }
  }
}

void MikkRun::buildNeighbours() {
  forEachRange(uint32_t(m_vertexCorner.size()), rangeSize(kVerticesPerRange), [&](uint32_t p_first, uint32_t p_end) {
    std::vector<Edge> edges;
    for (uint32_t v = p_first; v < p_end; ++v) pairEdgesAt(v, edges);
  });
}

// Adds p_face to the group through its corner at p_vertex, then its neighbours across the two
// edges at that corner, depth first (an explicit stack keeps deep meshes safe).
void MikkRun::flood(uint32_t p_face, uint32_t p_vertex, bool p_orient, int32_t p_id, std::vector<uint32_t>& r_faces,
                    std::vector<uint32_t>& r_stack) {
  r_stack.assign(1, p_face);
  while (!r_stack.empty()) {
    const uint32_t f = r_stack.back();
    r_stack.pop_back();
    TriInfo& info = m_tri[f];
    int corner = -1;
    for (int c = 0; c < 3 && corner < 0; ++c) {
      if (m_vertex[3 * f + c] == p_vertex) corner = c;
    }
    if (corner < 0 || info.group[corner] != -1) continue;
    if ((info.flags & kGroupWithAny) && info.group[0] == -1 && info.group[1] == -1 && info.group[2] == -1) {
      // The first group to take a triangle without a tangent of its own decides its orientation.
      info.flags &= ~kOrientPreserving;
      if (p_orient) info.flags |= kOrientPreserving;
    }
    if (((info.flags & kOrientPreserving) != 0) != p_orient) continue;
    r_faces.push_back(f);
    info.group[corner] = p_id;
    const int32_t left = info.neighbour[corner], right = info.neighbour[corner > 0 ? corner - 1 : 2];
    if (right >= 0) r_stack.push_back(uint32_t(right));
    if (left >= 0) r_stack.push_back(uint32_t(left));
  }
}

// Without triangles that join any group, a group's faces depend on its vertex's triangles
// alone: every vertex's groups are made (seeded in triangle order) and evaluated in ranges.
void MikkRun::groupsByVertex() {
  forEachRange(uint32_t(m_vertexCorner.size()), rangeSize(kVerticesPerRange), [&](uint32_t p_first, uint32_t p_end) {
    GroupScratch scratch;
    for (uint32_t v = p_first; v < p_end; ++v) {
      for (uint32_t k = m_cornerStart[v]; k < m_cornerStart[v + 1]; ++k) {
        const uint32_t f = m_corners[k] / 3, c = m_corners[k] % 3;
        TriInfo& info = m_tri[f];
        if (info.group[c] != -1) continue;
        const bool orient = (info.flags & kOrientPreserving) != 0;
        scratch.faces.assign(1, f);
        info.group[c] = 0;  // only whether a corner has a group is asked here
        const int32_t left = info.neighbour[c], right = info.neighbour[c > 0 ? c - 1 : 2];
        if (left >= 0) flood(uint32_t(left), v, orient, 0, scratch.faces, scratch.stack);
        if (right >= 0) flood(uint32_t(right), v, orient, 0, scratch.faces, scratch.stack);
        groupSpaces(v, orient, scratch.faces.data(), uint32_t(scratch.faces.size()), scratch);
      }
    }
  });
}

// With triangles that join any group, the first group to take one fixes its orientation for
// every later group, so the groups are made in triangle and corner order on one thread; they
// are evaluated in ranges. Only triangles with a tangent of their own start a group: one
// without joins the group of a neighbour at each of its corners, and a corner that no group
// reaches (its triangles around the vertex have no texture area at all) gets (1, 0, 0) with
// sign -1.
void MikkRun::groupsInOrder() {
  std::vector<uint32_t> stack;
  for (uint32_t f = 0; f < m_count; ++f) {
    TriInfo& info = m_tri[f];
    if (info.flags & (kDegenerate | kGroupWithAny)) continue;
    for (uint32_t c = 0; c < 3; ++c) {
      if (info.group[c] != -1) continue;
      const int32_t id = int32_t(m_groups.size());
      const uint32_t vertex = m_vertex[3 * f + c], first = uint32_t(m_groupFaces.size());
      const bool orient = (info.flags & kOrientPreserving) != 0;
      m_groupFaces.push_back(f);
      info.group[c] = id;
      const int32_t left = info.neighbour[c], right = info.neighbour[c > 0 ? c - 1 : 2];
      if (left >= 0) flood(uint32_t(left), vertex, orient, id, m_groupFaces, stack);
      if (right >= 0) flood(uint32_t(right), vertex, orient, id, m_groupFaces, stack);
      m_groups.push_back({vertex, orient, first, uint32_t(m_groupFaces.size()) - first});
    }
  }
  for (uint32_t f = 0; f < m_count; ++f) {
    const TriInfo& info = m_tri[f];
    if (info.flags & kDegenerate) continue;
    for (uint32_t c = 0; c < 3; ++c) {
      if (info.group[c] == -1) writeSpace(3 * f + c, Vec3{1, 0, 0}, false);
    }
  }
  forEachRange(uint32_t(m_groups.size()), rangeSize(kVerticesPerRange), [&](uint32_t p_first, uint32_t p_end) {
    GroupScratch scratch;
    for (uint32_t g = p_first; g < p_end; ++g) {
      const Group& group = m_groups[g];
      groupSpaces(group.vertex, group.orientPreserving, m_groupFaces.data() + group.first, group.count, scratch);
    }
  });
}

// The average of a sub-group's directions: p_members are places in the group's face list, in
// face order (the order of the sum). The edges at the vertex are projected four faces at a time.
Vec3 MikkRun::evalSpace(const GroupScratch& p_scratch, const uint32_t* p_faces, uint32_t p_vertex,
                        const Vec3& p_normal) const {
  const std::vector<uint32_t>& members = p_scratch.members;
  const size_t count = members.size();
  // Every member's corner at the vertex has the vertex's first corner's position as its own.
  const Vec3 p1 = position(m_vertexCorner[p_vertex]);
  Vec3 sum{0, 0, 0};
  for (size_t first = 0; first < count; first += 4) {
    const uint32_t lanes = uint32_t(std::min<size_t>(4, count - first));
    Vec3 n[4], e1[4], e2[4], v1[4], v2[4];
    for (uint32_t lane = 0; lane < lanes; ++lane) {
      const uint32_t f = p_faces[members[first + lane]];
      int i = 0;
      while (i < 2 && m_vertex[3 * f + i] != p_vertex) ++i;
      const uint32_t i0 = 3 * f + (i > 0 ? i - 1 : 2), i2 = 3 * f + (i < 2 ? i + 1 : 0);
      n[lane] = normal(3 * f + i);
      e1[lane] = position(m_vertexCorner[m_vertex[i0]]) - p1;
      e2[lane] = position(m_vertexCorner[m_vertex[i2]]) - p1;
    }
    __m128 nx, ny, nz, x, y, z;
    lanesOf(n, nx, ny, nz);
    lanesOf(e1, x, y, z);
    projectedLanes(x, y, z, nx, ny, nz, v1, lanes);
    lanesOf(e2, x, y, z);
    projectedLanes(x, y, z, nx, ny, nz, v2, lanes);
    for (uint32_t lane = 0; lane < lanes; ++lane) {
      const uint32_t k = members[first + lane];
      const TriInfo& info = m_tri[p_faces[k]];
      if (info.flags & kGroupWithAny) continue;
      // The face's direction projected onto its own corner's normal: the group's projection
      // when that normal has the group normal's bytes.
      const Vec3 os = sameBytes(n[lane], p_normal) ? p_scratch.projectedS[k] : projected(info.os, n[lane]);
      const float angle = std::acos(std::clamp(dot(v1[lane], v2[lane]), -1.0f, 1.0f));
      sum = sum + os * angle;
    }
  }
  return notZero(sum) ? unit(sum) : sum;
}

// Writes the space of every corner of one group: the average over the faces whose tangent
// directions at the vertex agree with the corner's face within the threshold.
void MikkRun::groupSpaces(uint32_t p_vertex, bool p_orient, const uint32_t* p_faces, uint32_t p_count,
                          GroupScratch& r_scratch) {
  GroupScratch& s = r_scratch;
  // Sub-groups: their members, flat, and their spaces.
  s.subMembers.clear();
  s.subFirst.clear();
  s.subCount.clear();
  s.subSpaces.clear();
  // Every face of a group meets the group's vertex, so the normal its directions are projected
  // onto is the same for all of them: project each face's directions once.
  s.projectedS.resize(p_count);
  s.projectedT.resize(p_count);
  const Vec3 n = normal(m_vertexCorner[p_vertex]);
  const __m128 nx = _mm_set1_ps(n.x), ny = _mm_set1_ps(n.y), nz = _mm_set1_ps(n.z);
  for (uint32_t k = 0; k < p_count; k += 4) {
    // Four faces at a time; lanes past the last face project zeros and are not kept.
    Vec3 os[4], ot[4];
    const uint32_t lanes = std::min(4u, p_count - k);
    for (uint32_t lane = 0; lane < lanes; ++lane) {
      os[lane] = m_tri[p_faces[k + lane]].os;
      ot[lane] = m_tri[p_faces[k + lane]].ot;
    }
    __m128 x, y, z;
    lanesOf(os, x, y, z);
    projectedLanes(x, y, z, nx, ny, nz, s.projectedS.data() + k, lanes);
    lanesOf(ot, x, y, z);
    projectedLanes(x, y, z, nx, ny, nz, s.projectedT.data() + k, lanes);
  }
  // The places of the group's faces in face order, so that members come out sorted.
  s.order.resize(p_count);
  for (uint32_t k = 0; k < p_count; ++k) s.order[k] = k;
  std::sort(s.order.begin(), s.order.end(), [&](uint32_t a, uint32_t b) { return p_faces[a] < p_faces[b]; });
  std::vector<uint32_t>& members = s.members;
  auto cornerAt = [&](uint32_t p_face) {
    uint32_t index = 0;
    while (index < 2 && m_vertex[3 * p_face + index] != p_vertex) ++index;
    return 3 * p_face + index;
  };
  if (p_count <= 64) {
    // Whether two faces agree is symmetric (so is every dot product), so each pair is tested
    // once; face k's sub-group is the set bits of s.rows[k], which compare as whole words.
    s.rows.assign(p_count, 0);
    s.any.resize(p_count);
    for (uint32_t k = 0; k < p_count; ++k) s.any[k] = (m_tri[p_faces[k]].flags & kGroupWithAny) != 0;
    for (uint32_t k = 0; k < p_count; ++k) {
      const Vec3 os = s.projectedS[k], ot = s.projectedT[k];
      uint64_t row = s.rows[k] | (uint64_t(1) << k);
      for (uint32_t j = k + 1; j < p_count; ++j) {
        if (s.any[k] || s.any[j] ||
            (dot(os, s.projectedS[j]) > m_thresholdCos && dot(ot, s.projectedT[j]) > m_thresholdCos)) {
          row |= uint64_t(1) << j;
          s.rows[j] |= uint64_t(1) << k;
        }
      }
      s.rows[k] = row;
    }
    s.subRows.clear();
    for (uint32_t k = 0; k < p_count; ++k) {
      const uint64_t row = s.rows[k];
      size_t l = 0;
      while (l < s.subRows.size() && s.subRows[l] != row) ++l;
      if (l == s.subRows.size()) {
        members.clear();
        for (const uint32_t j : s.order) {
          if (row >> j & 1) members.push_back(j);
        }
        s.subRows.push_back(row);
        s.subSpaces.push_back(evalSpace(s, p_faces, p_vertex, n));
      }
      writeSpace(cornerAt(p_faces[k]), s.subSpaces[l], p_orient);
    }
    return;
  }
  for (uint32_t k = 0; k < p_count; ++k) {
    const uint32_t f = p_faces[k];
    const TriInfo& info = m_tri[f];
    uint32_t index = 0;
    while (index < 2 && m_vertex[3 * f + index] != p_vertex) ++index;
    // Sub-group: the faces whose tangent directions at this vertex agree within the threshold.
    const Vec3 os = s.projectedS[k], ot = s.projectedT[k];
    members.clear();
    for (const uint32_t j : s.order) {
      const bool any = ((info.flags | m_tri[p_faces[j]].flags) & kGroupWithAny) != 0;
      if (any || j == k ||
          (dot(os, s.projectedS[j]) > m_thresholdCos && dot(ot, s.projectedT[j]) > m_thresholdCos))
        members.push_back(j);
    }
    const uint32_t count = uint32_t(members.size());
    size_t l = 0;
    for (; l < s.subFirst.size(); ++l) {
      if (s.subCount[l] != count) continue;
      const uint32_t* known = s.subMembers.data() + s.subFirst[l];
      uint32_t m = 0;
      while (m < count && known[m] == members[m]) ++m;
      if (m == count) break;
    }
    if (l == s.subFirst.size()) {
      s.subFirst.push_back(uint32_t(s.subMembers.size()));
      s.subCount.push_back(count);
      for (const uint32_t member : members) s.subMembers.push_back(member);
      s.subSpaces.push_back(evalSpace(s, p_faces, p_vertex, n));
    }
    writeSpace(3 * f + index, s.subSpaces[l], p_orient);
  }
}

// Corners of degenerate triangles take the space of the same vertex in the first healthy
// triangle that uses it, or (1, 0, 0) with sign -1 when none does.
void MikkRun::degenerateEpilogue() {
  if (!m_anyDegenerate) return;
  forEachRange(m_count, rangeSize(kTrianglesPerRange), [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t f = p_first; f < p_end; ++f) {
      if (!(m_tri[f].flags & kDegenerate)) continue;
      for (uint32_t c = 3 * f; c < 3 * f + 3; ++c) {
        const uint32_t v = m_vertex[c];
        if (m_cornerStart[v] == m_cornerStart[v + 1]) {
          writeSpace(c, Vec3{1, 0, 0}, false);
        } else {
          std::memcpy(m_out + size_t(m_stride) * c, m_out + size_t(m_stride) * m_corners[m_cornerStart[v]], 16);
        }
      }
    }
  });
}

void MikkRun::run() {
  shareVertices();
  initTriangles();
  listCorners();
  buildNeighbours();
  if (m_anyGroupWithAny || m_in.orderedGroups) {
    groupsInOrder();
  } else {
    groupsByVertex();
  }
  degenerateEpilogue();
}

}  // namespace

bool generateMikkTSpace(const MikkTSpaceInput& p_input, float* r_tangents, uint32_t p_stride,
                        float p_angularThreshold) {
  if (p_input.triangles == 0 || !p_input.indices || !p_input.positions || !p_input.normals || !p_input.texcoords ||
      !r_tangents || p_stride < 4) {
    return false;
  }
  MikkRun run(p_input, r_tangents, p_stride, p_angularThreshold);
  run.run();
  return true;
}

}  // namespace orvo
