#include "mesh/mikktspace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mesh/vec3.h"

namespace orvo {

namespace {

constexpr uint32_t kDegenerate = 1;
constexpr uint32_t kOrientPreserving = 2;
constexpr uint32_t kGroupWithAny = 4;  // no usable tangent of its own: joins any group

inline bool notZero(float p_value) { return std::fabs(p_value) > FLT_MIN; }
inline bool notZero(const Vec3& v) { return notZero(v.x) || notZero(v.y) || notZero(v.z); }
inline Vec3 unit(const Vec3& v) { return v * (1.0f / length(v)); }
// The part of p_v perpendicular to the unit normal p_n, made unit length when not zero.
inline Vec3 projected(const Vec3& p_v, const Vec3& p_n) {
  Vec3 v = p_v - p_n * dot(p_n, p_v);
  return notZero(v) ? unit(v) : v;
}

struct TriInfo {
  int32_t neighbour[3] = {-1, -1, -1};  // across edge e (corner e to corner e + 1)
  int32_t group[3] = {-1, -1, -1};      // the group of each corner
  Vec3 os, ot;                          // tangent directions, signed by orientation
  float magS = 0, magT = 0;
  uint32_t flags = kGroupWithAny;
};

// A group's faces are m_groupFaces[first, first + count): groups are filled one at a time, so
// each one's faces are contiguous.
struct Group {
  uint32_t vertex;  // the shared vertex all its corners use
  bool orientPreserving;
  uint32_t first;
  uint32_t count;
};

struct TSpace {
  Vec3 os{1, 0, 0};
  bool orient = false;
};

class MikkRun {
 public:
  MikkRun(const MikkTSpaceInput& p_input, float p_threshold) : m_in(p_input), m_count(p_input.triangles) {
    m_thresholdCos = std::cos(p_threshold * 3.14159265358979323846f / 180.0f);
  }

  void run();

 private:
  // Every corner's values, read through the callbacks once (shareVertices).
  struct Corner {
    float v[8];  // position, normal, texture coordinate, as the callbacks gave them
  };
  Vec3 position(uint32_t p_corner) const { return load(m_corner[p_corner].v); }
  Vec3 normal(uint32_t p_corner) const { return load(m_corner[p_corner].v + 3); }
  void texcoord(uint32_t p_corner, float r_value[2]) const {
    r_value[0] = m_corner[p_corner].v[6];
    r_value[1] = m_corner[p_corner].v[7];
  }

  void shareVertices();
  void initTriangles();
  void buildNeighbours();
  void buildGroups();
  void assignToGroup(uint32_t p_face, uint32_t p_group);
  void generateSpaces();
  Vec3 evalSpace(const uint32_t* p_faces, size_t p_count, uint32_t p_vertex) const;
  void degenerateEpilogue();

  const MikkTSpaceInput& m_in;
  const uint32_t m_count;
  float m_thresholdCos;
  std::vector<Corner> m_corner;    // per corner (3 f + c)
  std::vector<uint32_t> m_vertex;  // per corner: the shared vertex, a corner number
  std::vector<uint32_t> m_good;    // healthy triangles in input order, then the degenerate ones
  uint32_t m_goodCount = 0;
  std::vector<TriInfo> m_tri;      // indexed by input face
  std::vector<Group> m_groups;
  std::vector<uint32_t> m_groupFaces;
  std::vector<uint32_t> m_stack;   // assignToGroup's
  std::vector<TSpace> m_space;     // per corner
};

// Corners with equal position, normal and texture coordinate share the lowest such corner as
// their vertex (values compare as floats: -0.0 equals 0.0, NaN never matches).
void MikkRun::shareVertices() {
  const uint32_t corners = 3 * m_count;
  m_vertex.resize(corners);
  m_corner.resize(corners);
  auto canonical = [](float f) { return f == 0.0f ? 0.0f : f; };
  // Open addressing over the distinct corners found so far.
  uint32_t tableSize = 1024;
  while (tableSize < 2 * uint64_t(corners)) tableSize *= 2;
  std::vector<uint32_t> table(tableSize, UINT32_MAX);
  for (uint32_t c = 0; c < corners; ++c) {
    float* v = m_corner[c].v;
    m_in.position(m_in.user, c / 3, c % 3, v);
    m_in.normal(m_in.user, c / 3, c % 3, v + 3);
    m_in.texcoord(m_in.user, c / 3, c % 3, v + 6);
    uint64_t hash = 1469598103934665603ull;
    for (int k = 0; k < 8; ++k) {
      const float value = canonical(v[k]);
      uint32_t bits;
      std::memcpy(&bits, &value, 4);
      hash = (hash ^ bits) * 1099511628211ull;
    }
    m_vertex[c] = c;
    for (uint32_t at = uint32_t(hash ^ (hash >> 32)) & (tableSize - 1);; at = (at + 1) & (tableSize - 1)) {
      const uint32_t other = table[at];
      if (other == UINT32_MAX) {
        table[at] = c;
        break;
      }
      const float* w = m_corner[other].v;
      bool same = true;
      for (int k = 0; k < 8 && same; ++k) same = w[k] == v[k];
      if (same) {
        m_vertex[c] = other;
        break;
      }
    }
  }
}

void MikkRun::initTriangles() {
  m_tri.assign(m_count, TriInfo());
  for (uint32_t f = 0; f < m_count; ++f) {
    const Vec3 p0 = position(3 * f), p1 = position(3 * f + 1), p2 = position(3 * f + 2);
    const auto eq = [](const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    if (eq(p0, p1) || eq(p0, p2) || eq(p1, p2)) {
      m_tri[f].flags |= kDegenerate;
      continue;
    }
    m_good.push_back(f);
    float t0[2], t1[2], t2[2];
    texcoord(3 * f, t0);
    texcoord(3 * f + 1, t1);
    texcoord(3 * f + 2, t2);
    const float t21x = t1[0] - t0[0], t21y = t1[1] - t0[1], t31x = t2[0] - t0[0], t31y = t2[1] - t0[1];
    const Vec3 d1 = p1 - p0, d2 = p2 - p0;
    const float signedArea = t21x * t31y - t21y * t31x;
    const Vec3 os = d1 * t31y - d2 * t21y;
    const Vec3 ot = d1 * -t31x + d2 * t21x;
    TriInfo& info = m_tri[f];
    if (signedArea > 0) info.flags |= kOrientPreserving;
    if (notZero(signedArea)) {
      const float area = std::fabs(signedArea);
      const float lenOs = length(os), lenOt = length(ot);
      const float sign = (info.flags & kOrientPreserving) ? 1.0f : -1.0f;
      if (notZero(lenOs)) info.os = os * (sign / lenOs);
      if (notZero(lenOt)) info.ot = ot * (sign / lenOt);
      info.magS = lenOs / area;
      info.magT = lenOt / area;
      if (notZero(info.magS) && notZero(info.magT)) info.flags &= ~kGroupWithAny;
    }
  }
  m_goodCount = uint32_t(m_good.size());
  for (uint32_t f = 0; f < m_count; ++f) {
    if (m_tri[f].flags & kDegenerate) m_good.push_back(f);
  }
}

// Edges are paired in the order of (lower vertex, higher vertex, face): each edge takes the
// first later edge of the same vertices that runs the other way and is still unpaired.
void MikkRun::buildNeighbours() {
  struct Edge {
    uint32_t lo, hi, face, edge;
  };
  // Made in (face, edge) order, then placed by lower vertex (a counting sort keeps that order)
  // and ordered by higher vertex inside each lower vertex's run (few edges: insertion sort,
  // which is stable too).
  const size_t count = 3 * size_t(m_goodCount);
  std::vector<uint32_t> slot(3 * size_t(m_count) + 1, 0);
  for (uint32_t g = 0; g < m_goodCount; ++g) {
    const uint32_t f = m_good[g];
    for (uint32_t e = 0; e < 3; ++e) ++slot[std::min(m_vertex[3 * f + e], m_vertex[3 * f + (e + 1) % 3]) + 1];
  }
  for (size_t v = 1; v < slot.size(); ++v) slot[v] += slot[v - 1];
  std::vector<Edge> edges(count);
  for (uint32_t g = 0; g < m_goodCount; ++g) {
    const uint32_t f = m_good[g];
    for (uint32_t e = 0; e < 3; ++e) {
      const uint32_t a = m_vertex[3 * f + e], b = m_vertex[3 * f + (e + 1) % 3];
      edges[slot[std::min(a, b)]++] = {std::min(a, b), std::max(a, b), g, e};
    }
  }
  for (size_t i = 1; i < count; ++i) {
    const Edge edge = edges[i];
    size_t j = i;
    while (j > 0 && edges[j - 1].lo == edge.lo && edges[j - 1].hi > edge.hi) {
      edges[j] = edges[j - 1];
      --j;
    }
    edges[j] = edge;
  }
  auto start = [&](const Edge& e) { return m_vertex[3 * m_good[e.face] + e.edge]; };
  for (size_t i = 0; i < edges.size(); ++i) {
    const Edge& a = edges[i];
    TriInfo& ta = m_tri[m_good[a.face]];
    if (ta.neighbour[a.edge] != -1) continue;
    for (size_t j = i + 1; j < edges.size() && edges[j].lo == a.lo && edges[j].hi == a.hi; ++j) {
      const Edge& b = edges[j];
      TriInfo& tb = m_tri[m_good[b.face]];
      if (start(b) != start(a) && tb.neighbour[b.edge] == -1) {
        ta.neighbour[a.edge] = int32_t(m_good[b.face]);
        tb.neighbour[b.edge] = int32_t(m_good[a.face]);
        break;
      }
    }
  }
}

// Adds p_face to the group through the corner at the group's vertex, then its neighbours
// across the two edges at that corner, depth first (an explicit stack keeps deep meshes safe).
void MikkRun::assignToGroup(uint32_t p_face, uint32_t p_group) {
  std::vector<uint32_t>& stack = m_stack;
  stack.assign(1, p_face);
  while (!stack.empty()) {
    const uint32_t f = stack.back();
    stack.pop_back();
    Group& group = m_groups[p_group];
    TriInfo& info = m_tri[f];
    int corner = -1;
    for (int c = 0; c < 3 && corner < 0; ++c) {
      if (m_vertex[3 * f + c] == group.vertex) corner = c;
    }
    if (corner < 0 || info.group[corner] == int32_t(p_group) || info.group[corner] != -1) continue;
    if ((info.flags & kGroupWithAny) && info.group[0] == -1 && info.group[1] == -1 && info.group[2] == -1) {
      // The first group to take a triangle without a tangent of its own decides its orientation.
      info.flags &= ~kOrientPreserving;
      if (group.orientPreserving) info.flags |= kOrientPreserving;
    }
    if (((info.flags & kOrientPreserving) != 0) != group.orientPreserving) continue;
    m_groupFaces.push_back(f);
    ++group.count;
    info.group[corner] = int32_t(p_group);
    const int32_t left = info.neighbour[corner], right = info.neighbour[corner > 0 ? corner - 1 : 2];
    if (right >= 0) stack.push_back(uint32_t(right));
    if (left >= 0) stack.push_back(uint32_t(left));
  }
}

void MikkRun::buildGroups() {
  for (uint32_t g = 0; g < m_goodCount; ++g) {
    const uint32_t f = m_good[g];
    for (uint32_t c = 0; c < 3; ++c) {
      TriInfo& info = m_tri[f];
      if (info.group[c] != -1) continue;
      const uint32_t id = uint32_t(m_groups.size());
      m_groups.push_back({m_vertex[3 * f + c], (info.flags & kOrientPreserving) != 0, uint32_t(m_groupFaces.size()), 1});
      m_groupFaces.push_back(f);
      info.group[c] = int32_t(id);
      const int32_t left = info.neighbour[c], right = info.neighbour[c > 0 ? c - 1 : 2];
      if (left >= 0) assignToGroup(uint32_t(left), id);
      if (right >= 0) assignToGroup(uint32_t(right), id);
    }
  }
}

Vec3 MikkRun::evalSpace(const uint32_t* p_faces, size_t p_count, uint32_t p_vertex) const {
  Vec3 sum{0, 0, 0};
  for (size_t k = 0; k < p_count; ++k) {
    const uint32_t f = p_faces[k];
    const TriInfo& info = m_tri[f];
    if (info.flags & kGroupWithAny) continue;
    int i = 0;
    while (i < 2 && m_vertex[3 * f + i] != p_vertex) ++i;
    const Vec3 n = normal(3 * f + i);
    const Vec3 os = projected(info.os, n);
    const uint32_t i0 = 3 * f + (i > 0 ? i - 1 : 2), i1 = 3 * f + i, i2 = 3 * f + (i < 2 ? i + 1 : 0);
    const Vec3 p1 = position(m_vertex[i1]);
    const Vec3 v1 = projected(position(m_vertex[i0]) - p1, n);
    const Vec3 v2 = projected(position(m_vertex[i2]) - p1, n);
    const float angle = std::acos(std::clamp(dot(v1, v2), -1.0f, 1.0f));
    sum = sum + os * angle;
  }
  return notZero(sum) ? unit(sum) : sum;
}

void MikkRun::generateSpaces() {
  m_space.assign(3 * size_t(m_count), TSpace());
  std::vector<uint32_t> members;
  // Sub-groups of the current group: their sorted members, flat, and their spaces.
  std::vector<uint32_t> subMembers, subFirst, subCount;
  std::vector<Vec3> subSpaces;
  std::vector<Vec3> projectedS, projectedT;
  for (uint32_t id = 0; id < m_groups.size(); ++id) {
    const Group& group = m_groups[id];
    const uint32_t* faces = m_groupFaces.data() + group.first;
    subMembers.clear();
    subFirst.clear();
    subCount.clear();
    subSpaces.clear();
    // Every face of a group meets the group's vertex, so the normal its directions are
    // projected onto is the same for all of them: project each face's directions once.
    projectedS.resize(group.count);
    projectedT.resize(group.count);
    const Vec3 n = normal(group.vertex);
    for (uint32_t k = 0; k < group.count; ++k) {
      projectedS[k] = projected(m_tri[faces[k]].os, n);
      projectedT[k] = projected(m_tri[faces[k]].ot, n);
    }
    for (uint32_t k = 0; k < group.count; ++k) {
      const uint32_t f = faces[k];
      const TriInfo& info = m_tri[f];
      int index = 0;
      while (index < 2 && info.group[index] != int32_t(id)) ++index;
      // Sub-group: the faces whose tangent directions at this vertex agree within the threshold.
      const Vec3 os = projectedS[k], ot = projectedT[k];
      members.clear();
      for (uint32_t j = 0; j < group.count; ++j) {
        const uint32_t t = faces[j];
        const bool any = ((info.flags | m_tri[t].flags) & kGroupWithAny) != 0;
        if (any || t == f || (dot(os, projectedS[j]) > m_thresholdCos && dot(ot, projectedT[j]) > m_thresholdCos))
          members.push_back(t);
      }
      std::sort(members.begin(), members.end());
      size_t l = 0;
      while (l < subFirst.size() &&
             !(subCount[l] == members.size() &&
               std::equal(members.begin(), members.end(), subMembers.begin() + subFirst[l])))
        ++l;
      if (l == subFirst.size()) {
        subFirst.push_back(uint32_t(subMembers.size()));
        subCount.push_back(uint32_t(members.size()));
        subMembers.insert(subMembers.end(), members.begin(), members.end());
        subSpaces.push_back(evalSpace(members.data(), members.size(), group.vertex));
      }
      TSpace& out = m_space[3 * size_t(f) + index];
      out.os = subSpaces[l];
      out.orient = group.orientPreserving;
    }
  }
}

// Corners of degenerate triangles take the space of the same vertex in the first healthy
// triangle that uses it.
void MikkRun::degenerateEpilogue() {
  if (m_goodCount == m_count) return;
  std::unordered_map<uint32_t, uint32_t> firstUse;
  for (uint32_t g = 0; g < m_goodCount; ++g) {
    for (uint32_t c = 0; c < 3; ++c) firstUse.emplace(m_vertex[3 * m_good[g] + c], 3 * m_good[g] + c);
  }
  for (uint32_t g = m_goodCount; g < m_count; ++g) {
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t corner = 3 * m_good[g] + c;
      auto found = firstUse.find(m_vertex[corner]);
      if (found != firstUse.end()) m_space[corner] = m_space[found->second];
    }
  }
}

void MikkRun::run() {
  shareVertices();
  initTriangles();
  buildNeighbours();
  buildGroups();
  generateSpaces();
  degenerateEpilogue();
  for (uint32_t f = 0; f < m_count; ++f) {
    for (uint32_t c = 0; c < 3; ++c) {
      const TSpace& space = m_space[3 * size_t(f) + c];
      const float tangent[3] = {space.os.x, space.os.y, space.os.z};
      m_in.setTangent(m_in.user, tangent, space.orient ? 1.0f : -1.0f, f, c);
    }
  }
}

}  // namespace

bool generateMikkTSpace(const MikkTSpaceInput& p_input, float p_angularThreshold) {
  if (p_input.triangles == 0 || !p_input.position || !p_input.normal || !p_input.texcoord || !p_input.setTangent) {
    return false;
  }
  MikkRun run(p_input, p_angularThreshold);
  run.run();
  return true;
}

}  // namespace orvo
