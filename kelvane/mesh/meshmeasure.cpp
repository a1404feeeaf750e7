/*
 * Measures a mesh's position box, texture rectangle and texture-to-surface area ratio, scales a
 * mesh in place, and builds a square plane. The measuring functions only read the mesh: they check
 * that the slots they need exist before using their arrays, and they skip indices not below the
 * vertex count, so such an index is never used to address vertex data. Boxes start inverted,
 * minimum at +infinity and maximum at -infinity, so the first accepted value sets both ends. The
 * functions keep no state between calls.
 */
#include "mesh/meshmeasure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/rangeworkers.h"

namespace orvo {

namespace {

// Calls p_visit(vertex) for every index entry below the vertex count, or for every vertex when
// the mesh has no indices.
template <class Visit>
void visitIndexedVertices(const Mesh& p_mesh, Visit p_visit) {
  // A vertex is visited once per index entry that names it, so one shared by six triangles counts
  // six times in a caller's tally.
  const uint32_t vertices = p_mesh.numVertices();
  if (p_mesh.numIndices() > 0) {
    const uint32_t* index = p_mesh.indices();
    for (uint32_t i = 0; i < p_mesh.numIndices(); ++i) {
      if (index[i] < vertices) p_visit(index[i]);
    }
  } else {
    for (uint32_t v = 0; v < vertices; ++v) p_visit(v);
  }
}

}  // namespace

bool computeMeshBounds(SmartReference<Mesh> p_mesh, float r_min[3], float r_max[3]) {
  if (!p_mesh || p_mesh->numVertices() == 0 || p_mesh->components(MESH_ATTR_POSITION) != 3) return false;
  const Mesh& mesh = *p_mesh;
  const float* positions = mesh.attribute(MESH_ATTR_POSITION);
  const uint32_t vertices = mesh.numVertices();
  const uint32_t* index = mesh.indices();
  const uint32_t entries = mesh.numIndices() > 0 ? mesh.numIndices() : vertices;
  // Ranges of index entries (or of vertices without indices) on the range workers, each with
  // its own box, joined in range order by the same comparisons: the box is the one a single
  // pass finds, to the sign of a zero.
  constexpr uint32_t kRange = 1u << 18;
  struct Box {
    float lo[3], hi[3];
  };
  // One box per range, rounded up: 300000 entries give (300000 + 262143) / 262144 = 2 boxes.
  std::vector<Box> boxes((entries + kRange - 1) / kRange);
  forEachRange(entries, kRange, [&](uint32_t p_first, uint32_t p_end) {
    Box box;
    for (int a = 0; a < 3; ++a) box.lo[a] = std::numeric_limits<float>::infinity(), box.hi[a] = -box.lo[a];
    for (uint32_t i = p_first; i < p_end; ++i) {
      const uint32_t v = index ? index[i] : i;
      if (v >= vertices) continue;
      const float* p = positions + 3 * size_t(v);
      // The running bound must stay the first argument: std::min and std::max return it when the
      // comparison is false, so a NaN coordinate leaves the box unchanged. Swapped, the NaN would
      // replace the bound.
      for (int a = 0; a < 3; ++a) box.lo[a] = std::min(box.lo[a], p[a]), box.hi[a] = std::max(box.hi[a], p[a]);
    }
    // Each range writes only its own element, so no lock is needed; the range starting at entry
    // 262144 fills box 1. A range whose entries were all skipped stores its inverted box, which
    // changes nothing in the join.
    boxes[p_first / kRange] = box;
  });
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) lo[a] = std::numeric_limits<float>::infinity(), hi[a] = -lo[a];
  for (const Box& box : boxes) {
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], box.lo[a]), hi[a] = std::max(hi[a], box.hi[a]);
  }
  for (int a = 0; a < 3; ++a) r_min[a] = lo[a], r_max[a] = hi[a];
  return true;
}

bool computeTexCoordBounds(SmartReference<Mesh> p_mesh, float r_min[3], float r_max[3]) {
  if (!p_mesh || p_mesh->numVertices() == 0 || p_mesh->components(MESH_ATTR_TEXCOORD0) < 2) return false;
  const float* uv = p_mesh->attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t stride = p_mesh->components(MESH_ATTR_TEXCOORD0);
  float lo[2], hi[2];
  for (int a = 0; a < 2; ++a) lo[a] = std::numeric_limits<float>::infinity(), hi[a] = -lo[a];
  uint64_t visits = 0, outliers = 0;
  visitIndexedVertices(*p_mesh, [&](uint32_t v) {
    const float* t = uv + size_t(stride) * v;
    ++visits;
    // Compares squared distances, 100 x 100, to spare the root. A NaN coordinate fails the test,
    // so it counts as an ordinary visit but does not move the rectangle.
    if (t[0] * t[0] + t[1] * t[1] > 10000.0f) {
      ++outliers;
      return;
    }
    for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], t[a]), hi[a] = std::max(hi[a], t[a]);
  });
  r_min[0] = lo[0], r_min[1] = lo[1], r_min[2] = 0.0f;
  r_max[0] = hi[0], r_max[1] = hi[1], r_max[2] = 0.0f;
  // The outputs are already written when this returns false. Exactly one outlier in ten visits is
  // too many, as the comparison is strict, and the visit check avoids 0 / 0 when every index was
  // skipped.
  return visits > 0 && double(outliers) / double(visits) < 0.1;
}

TexCoordAreaRatio computeTexCoordAreaRatio(SmartReference<Mesh> p_mesh) {
  TexCoordAreaRatio result;
  if (!p_mesh || p_mesh->numVertices() == 0 || p_mesh->components(MESH_ATTR_POSITION) < 3 ||
      p_mesh->components(MESH_ATTR_TEXCOORD0) < 2 || p_mesh->numIndices() == 0) {
    return result;
  }
  const Mesh& mesh = *p_mesh;
  const float* positions = mesh.attribute(MESH_ATTR_POSITION);
  const float* uv = mesh.attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t ps = mesh.components(MESH_ATTR_POSITION), ts = mesh.components(MESH_ATTR_TEXCOORD0);
  const uint32_t* index = mesh.indices();
  double sumA = 0.0, sumE = 0.0;
  for (uint32_t t = 0; t < mesh.numTriangles(); ++t) {
    const uint32_t* c = index + 3 * size_t(t);
    if (c[0] >= mesh.numVertices() || c[1] >= mesh.numVertices() || c[2] >= mesh.numVertices()) continue;
    const float* p0 = positions + size_t(ps) * c[0];
    const float* p1 = positions + size_t(ps) * c[1];
    const float* p2 = positions + size_t(ps) * c[2];
    const double a[3] = {double(p0[0]) - p1[0], double(p0[1]) - p1[1], double(p0[2]) - p1[2]};
    const double b[3] = {double(p0[0]) - p2[0], double(p0[1]) - p2[1], double(p0[2]) - p2[2]};
    const double cx = a[1] * b[2] - a[2] * b[1], cy = a[2] * b[0] - a[0] * b[2], cz = a[0] * b[1] - a[1] * b[0];
    // The length of the cross product is twice the triangle's area. The texture determinant below
    // is doubled too, so the factor cancels in the ratio.
    const double area = std::sqrt(cx * cx + cy * cy + cz * cz);
    const float* t0 = uv + size_t(ts) * c[0];
    const float* t1 = uv + size_t(ts) * c[1];
    const float* t2 = uv + size_t(ts) * c[2];
    const double texArea = std::fabs((double(t0[0]) - t1[0]) * (double(t0[1]) - t2[1]) -
                                     (double(t0[1]) - t1[1]) * (double(t0[0]) - t2[0]));
    // A corner that is not a number (a damaged mesh) gives its triangle no area: it is left
    // out like a degenerate mapping, so that one such triangle does not make the ratio NaN.
    if (texArea > 1e-10 && std::isfinite(area) && std::isfinite(texArea)) {
      sumA += area;
      sumE += texArea;
    }
  }
  // Also catches the case where no triangle counted, so the division below never sees a zero sum;
  // the caller gets the default (-1, 0).
  if (std::fabs(sumA) < 1e-7) return result;
  // The cap is 2 because the sums hold doubled areas. A 2 x 2 square mapped once onto the unit
  // square gives 2 / 8 = 0.25; tiled to four times the texture area it still gives 0.25, while the
  // reported area rises uncapped to 8.
  result.ratio = std::min(sumE, 2.0) / sumA;
  result.area = sumE;
  return result;
}

bool scaleMesh(SmartReference<Mesh> p_mesh, float p_sx, float p_sy, float p_sz) {
  if (!p_mesh || (p_sx == 1.0f && p_sy == 1.0f && p_sz == 1.0f)) return false;
  Mesh& mesh = *p_mesh;
  const uint32_t vertices = mesh.numVertices();
  const float scale[3] = {p_sx, p_sy, p_sz};
  if (mesh.components(MESH_ATTR_POSITION) >= 3) {
    const uint32_t stride = mesh.components(MESH_ATTR_POSITION);
    float* p = mesh.attribute(MESH_ATTR_POSITION);
    for (uint32_t v = 0; v < vertices; ++v, p += stride) {
      for (int a = 0; a < 3; ++a) p[a] *= scale[a];
    }
  }
  // Equal factors leave tangents, bitangents and normals as they are.
  if (p_sx == p_sy && p_sy == p_sz) return true;
  // Directions follow the inverse transpose: divide by the factor (1/0 taken as 0), renormalise.
  float inverse[3];
  for (int a = 0; a < 3; ++a) inverse[a] = scale[a] != 0.0f ? 1.0f / scale[a] : 0.0f;
  for (uint32_t slot : {MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT, MESH_ATTR_NORMAL}) {
    if (mesh.components(slot) < 3) continue;
    const uint32_t stride = mesh.components(slot);
    float* d = mesh.attribute(slot);
    for (uint32_t v = 0; v < vertices; ++v, d += stride) {
      // With factors (2, 1, 1) the normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0), then
      // (0.447, 0.894, 0) at unit length: it tilts away from the stretched axis.
      float x = d[0] * inverse[0], y = d[1] * inverse[1], z = d[2] * inverse[2];
      float length = std::sqrt(x * x + y * y + z * z);
      if (length > 0.0f && length < std::numeric_limits<float>::infinity()) {
        d[0] = x / length, d[1] = y / length, d[2] = z / length;
        continue;
      }
      // A factor far from 1 (1e-20 on one axis) carries the squares past the float range or
      // below it: the same direction in double precision.
      auto over = [&](int a) { return scale[a] != 0.0f ? double(d[a]) / double(scale[a]) : 0.0; };
      // Starts again from the stored vector, which the float path overwrites only on success, and
      // divides by the factor itself, since the float reciprocal of a very small factor can
      // already be infinite.
      const double dx = over(0), dy = over(1), dz = over(2);
      const double exact = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (exact > 0.0 && std::isfinite(exact)) {
        d[0] = float(dx / exact), d[1] = float(dy / exact), d[2] = float(dz / exact);
      } else {
        // A vector with no usable direction, zero or not finite, becomes zero rather than NaN.
        d[0] = d[1] = d[2] = 0.0f;
      }
    }
  }
  return true;
}

bool scaleMeshUniform(SmartReference<Mesh> p_mesh, float p_scale) {
  return scaleMesh(std::move(p_mesh), p_scale, p_scale, p_scale);
}

SmartReference<Mesh> createPlaneMesh(float p_size) {
  // The counts must match the copies below: 6 indices, 4 vertices and 8 wireframe indices.
  SmartReference<Mesh> mesh = makeReference<Mesh>(MeshDesc{6, 4, 8, 0});
  const float h = p_size / 2;
  const float positions[12] = {-h, 0, -h, h, 0, -h, h, 0, h, -h, 0, h};
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  std::copy(positions, positions + 12, mesh->setVertexAttribute(MESH_ATTR_POSITION, 3));
  std::copy(uv, uv + 8, mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2));
  // The tangent follows u, which grows with x, and the bitangent follows v, which grows with z.
  const float normal[3] = {0, 1, 0}, tangent[3] = {1, 0, 0}, bitangent[3] = {0, 0, 1};
  mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3, normal);
  mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3, tangent);
  mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3, bitangent);
  // Corners run around the edge, and this winding makes (p2 - p0) x (p1 - p0) point to +y,
  // agreeing with the normal: for size 2, (2, 0, 2) x (2, 0, 0) = (0, 4, 0).
  const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
  const uint32_t wire[8] = {0, 1, 1, 2, 2, 3, 3, 0};
  std::copy(indices, indices + 6, mesh->indices());
  std::copy(wire, wire + 8, mesh->wireframeIndices());
  return mesh;
}

}  // namespace orvo
