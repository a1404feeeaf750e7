#include "mesh/meshnormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/log.h"
#include "core/rangeworkers.h"
#include "mesh/meshhash.h"
#include "mesh/vec3.h"

namespace orvo {

namespace {

bool hasSlot(const Mesh& p_mesh, uint32_t p_slot, uint32_t p_components) {
  return p_mesh.numVertices() > 0 && p_mesh.components(p_slot) >= p_components;
}

// The normal slot as 3 components, created when absent or of another width.
float* normalSlot(Mesh& p_mesh, uint32_t p_slot) {
  if (p_mesh.components(p_slot) != 3) p_mesh.setVertexAttribute(p_slot, 3);
  return p_mesh.attribute(p_slot);
}

// True when every corner of triangle t is below the vertex count.
bool cornersValid(const Mesh& p_mesh, uint32_t p_t) {
  const uint32_t* c = p_mesh.indices() + 3 * size_t(p_t);
  return c[0] < p_mesh.numVertices() && c[1] < p_mesh.numVertices() && c[2] < p_mesh.numVertices();
}

// The corners of a quad stored as two triangles, in order around it: the first triangle's corner
// that the second lacks, the first's next two (the shared diagonal) with the second's own corner
// between them. The importers split a quad along either diagonal (a, b, c + a, c, d or a, b, d +
// b, c, d), so the fourth corner is not always the last index. False when the two triangles do
// not share exactly one edge.
bool quadCorners(const uint32_t* p_triangles, uint32_t r_quad[4]) {
  const uint32_t* second = p_triangles + 3;
  auto inSecond = [&](uint32_t p_v) { return second[0] == p_v || second[1] == p_v || second[2] == p_v; };
  for (int i = 0; i < 3; ++i) {
    const uint32_t x = p_triangles[i], y = p_triangles[(i + 1) % 3], z = p_triangles[(i + 2) % 3];
    if (inSecond(x) || !inSecond(y) || !inSecond(z) || y == z) continue;
    for (int k = 0; k < 3; ++k) {
      const uint32_t d = second[k];
      if (d == y || d == z) continue;
      r_quad[0] = x;
      r_quad[1] = y;
      r_quad[2] = d;
      r_quad[3] = z;
      return true;
    }
  }
  return false;
}

// The unit vector of (p_x, p_y, p_z) in double precision; false when it has no length or no finite
// one.
bool unitInDouble(double p_x, double p_y, double p_z, Vec3& r_unit) {
  const double l = std::sqrt(p_x * p_x + p_y * p_y + p_z * p_z);
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  r_unit = {float(p_x / l), float(p_y / l), float(p_z / l)};
  return true;
}

// normalise(p_v) of a difference or cross product that float arithmetic may have carried past its
// range (coordinates near the ends of the float range) or below it: the same direction, worked
// out again in double precision by p_exact. Ordinary vectors take the float result unchanged.
template <typename Exact>
Vec3 robustUnit(Vec3 p_v, Exact p_exact) {
  const float l = length(p_v);
  if (l > 0.0f && l < std::numeric_limits<float>::infinity()) return p_v / l;
  if (isZero(p_v)) return p_v;
  Vec3 unit;
  return p_exact(unit) ? unit : normalise(p_v);
}

// normalise(p_a - p_b).
Vec3 unitDifference(Vec3 p_a, Vec3 p_b) {
  return robustUnit(p_a - p_b, [&](Vec3& r_unit) {
    return unitInDouble(double(p_a.x) - p_b.x, double(p_a.y) - p_b.y, double(p_a.z) - p_b.z, r_unit);
  });
}

// normalise(cross(p_a - p_b, p_c - p_d)): the unit normal of a face with those edges.
Vec3 unitCross(Vec3 p_a, Vec3 p_b, Vec3 p_c, Vec3 p_d) {
  return robustUnit(cross(p_a - p_b, p_c - p_d), [&](Vec3& r_unit) {
    const double ux = double(p_a.x) - p_b.x, uy = double(p_a.y) - p_b.y, uz = double(p_a.z) - p_b.z;
    const double vx = double(p_c.x) - p_d.x, vy = double(p_c.y) - p_d.y, vz = double(p_c.z) - p_d.z;
    return unitInDouble(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx, r_unit);
  });
}

}  // namespace

bool computeVertexNormals(SmartReference<Mesh> p_mesh) {
  if (!p_mesh || !hasSlot(*p_mesh, MESH_ATTR_POSITION, 3)) return false;
  Mesh& mesh = *p_mesh;
  const uint32_t vertices = mesh.numVertices(), stride = mesh.components(MESH_ATTR_POSITION);
  float* normals = normalSlot(mesh, MESH_ATTR_NORMAL);
  std::fill(normals, normals + 3 * size_t(vertices), 0.0f);
  const float* positions = mesh.attribute(MESH_ATTR_POSITION);
  for (uint32_t t = 0; t < mesh.numTriangles(); ++t) {
    if (!cornersValid(mesh, t)) continue;
    const uint32_t* c = mesh.indices() + 3 * size_t(t);
    const Vec3 p0 = load(positions + size_t(stride) * c[0]);
    const Vec3 n = unitCross(load(positions + size_t(stride) * c[1]), p0, load(positions + size_t(stride) * c[2]), p0);
    for (int k = 0; k < 3; ++k) store(normals + 3 * size_t(c[k]), load(normals + 3 * size_t(c[k])) + n);
  }
  for (uint32_t v = 0; v < vertices; ++v) {
    const Vec3 n = load(normals + 3 * size_t(v));
    const float l = length(n);
    store(normals + 3 * size_t(v), l > 0.0f ? n / l : Vec3{0, 1, 0});
  }
  return true;
}

bool computeFusedNormals(SmartReference<Mesh> p_mesh) {
  if (!p_mesh) return false;
  Mesh& mesh = *p_mesh;
  if (!hasSlot(mesh, MESH_ATTR_POSITION, 3) || mesh.components(MESH_ATTR_NORMAL) != 3) return false;
  const uint32_t vertices = mesh.numVertices();
  if (mesh.fusedIndexMap.empty()) mesh.generateFusedIndexMap(mesh.fusedIndexMap);
  if (mesh.fusedIndexMap.size() != vertices) {
    logWarning("fusedIndexMap.size() %zu != numVertices %u", mesh.fusedIndexMap.size(), vertices);
    return false;
  }
  const float* positions = mesh.attribute(MESH_ATTR_POSITION);
  const uint32_t stride = mesh.components(MESH_ATTR_POSITION);
  float* normals = mesh.attribute(MESH_ATTR_NORMAL);
  std::fill(normals, normals + 3 * size_t(vertices), 0.0f);
  const uint32_t* index = mesh.indices();
  const std::vector<uint32_t>& fused = mesh.fusedIndexMap;
  auto position = [&](uint32_t v) { return load(positions + size_t(stride) * v); };
  auto accumulate = [&](uint32_t v, const Vec3& n) {
    float* target = normals + 3 * size_t(fused[v]);
    store(target, load(target) + n);
  };
  size_t cursor = 0;
  const std::vector<PolyGroup>& groups = mesh.polyGroups;
  for (uint64_t m = 0; m + 3 <= mesh.numIndices();) {
    while (cursor < groups.size() && groups[cursor].indexStart < m) ++cursor;
    if (cursor < groups.size() && groups[cursor].indexStart == m && groups[cursor].triangleCount == 2 &&
        m + 6 <= mesh.numIndices()) {
      ++cursor;
      uint32_t q[4];
      if (quadCorners(index + m, q)) {
        if (q[0] < vertices && q[1] < vertices && q[2] < vertices && q[3] < vertices) {
          const Vec3 n = unitCross(position(q[0]), position(q[2]), position(q[1]), position(q[3]));
          for (uint32_t v : q) accumulate(v, n);
        }
        m += 6;
        continue;
      }
      // Two triangles that make no quad: each adds its own normal below.
    }
    // Lone triangles, and every triangle of a polygon of another size.
    const uint32_t A = index[m], B = index[m + 1], C = index[m + 2];
    if (A < vertices && B < vertices && C < vertices) {
      const Vec3 n = unitCross(position(A), position(B), position(B), position(C));
      for (uint32_t v : {A, B, C}) accumulate(v, n);
    }
    m += 3;
  }
  // Representatives first hold the sums; every vertex then takes its representative's normal.
  for (uint32_t v = 0; v < vertices; ++v) {
    if (fused[v] == v) store(normals + 3 * size_t(v), normalise(load(normals + 3 * size_t(v))));
  }
  for (uint32_t v = 0; v < vertices; ++v) {
    if (fused[v] != v) store(normals + 3 * size_t(v), load(normals + 3 * size_t(fused[v])));
  }
  return true;
}

bool computeSmoothCageNormals(SmartReference<Mesh> p_mesh) {
  if (!p_mesh) return false;
  Mesh& mesh = *p_mesh;
  if (!hasSlot(mesh, MESH_ATTR_POSITION, 3) || !hasSlot(mesh, MESH_ATTR_NORMAL, 3)) return false;
  struct Entry {
    float key[3];
    Vec3 sum;
  };
  MeshHashTable<Entry> table;
  const uint32_t vertices = mesh.numVertices();
  const uint32_t ps = mesh.components(MESH_ATTR_POSITION), ns = mesh.components(MESH_ATTR_NORMAL);
  const float* positions = mesh.attribute(MESH_ATTR_POSITION);
  // Keys compare as floats: 0.0 and -0.0 are one position (hashed alike), NaN matches nothing.
  auto keyHash = [](const float* p) {
    float key[3];
    for (int k = 0; k < 3; ++k) key[k] = p[k] == 0.0f ? 0.0f : p[k];
    return fnv1Hash(key, 12);
  };
  auto find = [&](const float* p, uint64_t hash) -> Entry* {
    for (Entry& entry : table.bucket(hash)) {
      if (entry.key[0] == p[0] && entry.key[1] == p[1] && entry.key[2] == p[2]) return &entry;
    }
    return nullptr;
  };
  auto angle = [](const Vec3& a, const Vec3& b) { return std::acos(std::clamp(dot(a, b), -1.0f, 1.0f)); };
  for (uint32_t t = 0; t < mesh.numTriangles(); ++t) {
    if (!cornersValid(mesh, t)) continue;
    const uint32_t* c = mesh.indices() + 3 * size_t(t);
    const float* P[3] = {positions + size_t(ps) * c[0], positions + size_t(ps) * c[1], positions + size_t(ps) * c[2]};
    const Vec3 p0 = load(P[0]), p1 = load(P[1]), p2 = load(P[2]);
    const Vec3 n = unitCross(p1, p0, p2, p0);
    const Vec3 d10 = unitDifference(p1, p0), d20 = unitDifference(p2, p0), d12 = unitDifference(p1, p2);
    const float theta[3] = {angle(d20, d10), angle(d10, d12), angle(d12, -d20)};
    for (int k = 0; k < 3; ++k) {
      const uint64_t hash = keyHash(P[k]);
      if (Entry* entry = find(P[k], hash)) {
        entry->sum = entry->sum + n * theta[k];
      } else {
        table.append(hash, {{P[k][0], P[k][1], P[k][2]}, n * theta[k]});
      }
    }
  }
  float* cage = normalSlot(mesh, MESH_ATTR_CAGE_NORMAL);
  const float* normals = mesh.attribute(MESH_ATTR_NORMAL);
  for (uint32_t v = 0; v < vertices; ++v) {
    const float* p = positions + size_t(ps) * v;
    Entry* entry = find(p, keyHash(p));
    Vec3 s = entry ? entry->sum : Vec3{0, 0, 0};
    const float l = length(s);
    if (l > 0.0f) s = s / l;
    const Vec3 n = load(normals + size_t(ns) * v);
    if (dot(n, s) < 0.0f) {
      s = s - n * (2.0f * dot(n, s));
      if (entry) entry->sum = s;
    }
    store(cage + 3 * size_t(v), s);
  }
  return true;
}

bool sanitizeTangentFrame(SmartReference<Mesh> p_mesh, bool p_normalsOnly) {
  if (!p_mesh) return true;
  Mesh& mesh = *p_mesh;
  struct Repair {
    uint32_t slot;
    Vec3 axis;
  };
  const Repair repairs[3] = {{MESH_ATTR_TANGENT, {1, 0, 0}}, {MESH_ATTR_BITANGENT, {0, 1, 0}}, {MESH_ATTR_NORMAL, {0, 0, 1}}};
  const float largest = std::numeric_limits<float>::max();
  for (const Repair& repair : repairs) {
    if (p_normalsOnly && repair.slot != MESH_ATTR_NORMAL) continue;
    const uint32_t stride = mesh.components(repair.slot);
    if (stride < 3 || mesh.numVertices() == 0) continue;
    float* values = mesh.attribute(repair.slot);
    // Each vertex on its own: ranges of them on the range workers.
    forEachRange(mesh.numVertices(), 1u << 16, [&](uint32_t p_first, uint32_t p_end) {
      for (uint32_t v = p_first; v < p_end; ++v) {
        float* d = values + size_t(stride) * v;
        for (int k = 0; k < 3; ++k) {
          if (std::isnan(d[k]) || d[k] >= largest || d[k] <= -largest) d[k] = 0.0f;
        }
        if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) store(d, repair.axis);
      }
    });
  }
  return true;
}

uint64_t repairNonFiniteAttributes(Mesh& r_mesh) {
  const uint32_t vertices = r_mesh.numVertices();
  uint64_t replaced = 0;
  for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
    const uint32_t stride = r_mesh.components(slot);
    float* values = r_mesh.attribute(slot);
    if (!stride || !values || !vertices) continue;
    const bool direction = stride >= 3 && (slot == MESH_ATTR_TANGENT || slot == MESH_ATTR_BITANGENT || slot == MESH_ATTR_NORMAL);
    const Vec3 axis = slot == MESH_ATTR_TANGENT ? Vec3{1, 0, 0} : slot == MESH_ATTR_BITANGENT ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    // Counted per range, each range writing its own entry.
    constexpr uint32_t kRange = 1u << 16;
    std::vector<uint64_t> counts((vertices + kRange - 1) / kRange, 0);
    forEachRange(vertices, kRange, [&](uint32_t p_first, uint32_t p_end) {
      uint64_t count = 0;
      for (uint32_t v = p_first; v < p_end; ++v) {
        float* d = values + size_t(stride) * v;
        bool repaired = false;
        for (uint32_t k = 0; k < stride; ++k) {
          if (std::isfinite(d[k])) continue;
          d[k] = 0.0f;
          repaired = true;
          ++count;
        }
        if (repaired && direction && d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) store(d, axis);
      }
      counts[p_first / kRange] = count;
    });
    for (uint64_t count : counts) replaced += count;
  }
  return replaced;
}

}  // namespace orvo
