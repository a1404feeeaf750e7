// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/symmetryguides.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/matrix.h"
#include "mesh/mesh.h"
#include "mesh/meshhash.h"
#include "mesh/meshquery.h"
#include "renderer/quickdraw.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "tools/painttooltarget.h"

namespace orvo {


namespace {

// Draws the guides of brush symmetry: the lines where a mirror plane cuts the meshes, and a
// rectangle or disc that shows the plane. drawSymmetryGuides leads: it rejects unusable axes, has
// rebuildSegments refill the segment cache when its key no longer matches, and sizes the shape
// from projectBounds. rebuildSegments takes the plane into each submesh's own space, cuts the
// triangles there and brings only the resulting segments back to world space. The cache is one
// static object shared by all callers, so calls have to stay on one thread.
float dot3(const float* p_a, const float* p_b) { return p_a[0] * p_b[0] + p_a[1] * p_b[1] + p_a[2] * p_b[2]; }

// r_out is written while the inputs are still being read, so it must not be the same array as
// either of them.
void cross3(const float* p_a, const float* p_b, float* r_out) {
  r_out[0] = p_a[1] * p_b[2] - p_a[2] * p_b[1];
  r_out[1] = p_a[2] * p_b[0] - p_a[0] * p_b[2];
  r_out[2] = p_a[0] * p_b[1] - p_a[1] * p_b[0];
}

}  // namespace

bool symmetryPlaneInMeshSpace(const matrix& p_world, const float* p_origin, const float* p_axis, float* r_origin,
                              float* r_axis) {
  matrix inverse = p_world;
  // Returns before either output is written, so after false the caller's arrays hold nothing new.
  if (!invertAffineMatrix(inverse)) return false;
  // The origin goes back as a point. A plane's normal goes back by the transpose of the world
  // matrix's linear part, not by its inverse: the two only agree while the mesh is scaled
  // evenly, and a stretched mesh would be cut along a tilted plane.
  for (int r = 0; r < 3; ++r) {
    r_origin[r] = inverse.m[r] * p_origin[0] + inverse.m[4 + r] * p_origin[1] + inverse.m[8 + r] * p_origin[2] +
                  inverse.m[12 + r];
    // Each component is the dot product of a matrix row with the axis. With x scaled by 2, the
    // world normal (1, 1, 0) becomes (2, 1, 0): the mesh point (1, -2, 0) lies at (2, -2, 0) in
    // the world, on the plane, and 2 x 1 - 1 x 2 is 0 here too.
    r_axis[r] = p_world.m[4 * r] * p_axis[0] + p_world.m[4 * r + 1] * p_axis[1] + p_world.m[4 * r + 2] * p_axis[2];
  }
  // The scale in the matrix changes the normal's length. At unit length the dot products in
  // intersectTrianglePlane are distances in mesh units, which its 1e-6 tolerance relies on.
  normalize3(r_axis);
  return true;
}

namespace {

// The mirror plane's cuts through the project's meshes, rebuilt when the settings or the
// project change.
struct SegmentCache {
  // World space: floats 0 to 2 are one end and 4 to 6 the other, with 1 in slots 3 and 7.
  std::vector<std::array<float, 8>> segments;
  uint64_t key = 0;
};

SegmentCache& segmentCache() {
  static SegmentCache s_cache;
  return s_cache;
}

void rebuildSegments(const PaintToolTarget& p_project, const float* p_origin, const float* p_axis) {
  SegmentCache& cache = segmentCache();
  cache.segments.clear();
  cache.segments.reserve(1000);
  for (SubMeshSceneObject* subMesh : p_project.subMeshes()) {
    if (!subMesh || subMesh->getTypeCode() != fourCC("SMHO") || (subMesh->flags & SOF_HIDDEN)) continue;
    MeshSceneObject* parent = subMesh->getParentMesh();
    SmartReference<Mesh> mesh = parent ? parent->getMesh() : SmartReference<Mesh>();
    if (!mesh) continue;
    const matrix world = subMesh->getWorldTransform();
    float o[3], a[3];
    // A submesh whose matrix cannot be inverted adds no cuts; the others are still processed.
    if (!symmetryPlaneInMeshSpace(world, p_origin, p_axis, o, a)) continue;
    const SubMeshRange& range = subMesh->drawItem.currentRange;
    // The range counts indices, three to a triangle: a start of 30 and a count of 12 visit
    // triangles 10 to 13.
    for (uint32_t t = range.indexStart / 3; t < (range.indexStart + range.indexCount) / 3; ++t) {
      const float* corners[3] = {};
      if (!getMeshTrianglePointers(mesh, t, corners, nullptr)) continue;
      const float A[4] = {corners[0][0], corners[0][1], corners[0][2], 1.0f};
      const float B[4] = {corners[1][0], corners[1][1], corners[1][2], 1.0f};
      const float C[4] = {corners[2][0], corners[2][1], corners[2][2], 1.0f};
      float from[4], to[4];
      // Triangle and plane are both in mesh space, so no vertex needs transforming for the test;
      // only the two ends of a hit are taken to world space below.
      if (!intersectTrianglePlane(A, B, C, o, a, from, to)) continue;
      std::array<float, 8> segment{};
      for (int r = 0; r < 3; ++r) {
        segment[r] = world.m[r] * from[0] + world.m[4 + r] * from[1] + world.m[8 + r] * from[2] + world.m[12 + r];
        segment[4 + r] = world.m[r] * to[0] + world.m[4 + r] * to[1] + world.m[8 + r] * to[2] + world.m[12 + r];
      }
      segment[3] = segment[7] = 1.0f;
      cache.segments.push_back(segment);
    }
  }
}

// The world bounds of the project's meshes; false when it has none.
bool projectBounds(const PaintToolTarget& p_project, float* r_centre, float* r_halfExtent) {
  // Starts inside out, so the first vertex sets both bounds, and a project without vertices can be
  // recognised afterwards.
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (SubMeshSceneObject* subMesh : p_project.subMeshes()) {
    MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
    SmartReference<Mesh> mesh = parent ? parent->getMesh() : SmartReference<Mesh>();
    const float* positions = mesh ? mesh->attribute(MESH_ATTR_POSITION) : nullptr;
    if (!positions || mesh->components(MESH_ATTR_POSITION) < 3) continue;
    const uint32_t stride = mesh->components(MESH_ATTR_POSITION);
    const matrix world = subMesh->getWorldTransform();
    // Visits every vertex of the parent's mesh, not just the submesh's index range, and does so on
    // each call, as nothing is cached here.
    for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
      const float* p = positions + size_t(v) * stride;
      for (int r = 0; r < 3; ++r) {
        const float w = world.m[r] * p[0] + world.m[4 + r] * p[1] + world.m[8 + r] * p[2] + world.m[12 + r];
        // The running bound has to be the first argument: std::min and std::max then return it
        // when w is NaN, so such a coordinate does not spoil the box.
        lo[r] = std::min(lo[r], w);
        hi[r] = std::max(hi[r], w);
      }
    }
  }
  // Still true to its starting values, lo is above hi when no vertex was read.
  if (!(lo[0] <= hi[0])) return false;
  for (int r = 0; r < 3; ++r) {
    r_centre[r] = 0.5f * (lo[r] + hi[r]);
    r_halfExtent[r] = 0.5f * (hi[r] - lo[r]);
  }
  return true;
}

}  // namespace

size_t symmetrySegmentCount() { return segmentCache().segments.size(); }

bool intersectTrianglePlane(const float* p_a, const float* p_b, const float* p_c, const float* p_point,
                            const float* p_normal, float* r_from, float* r_to) {
  float points[3][4];
  int found = 0;
  const float* corners[3] = {p_a, p_b, p_c};
  for (int e = 0; e < 3; ++e) {
    const float* P = corners[e];
    const float* Q = corners[(e + 1) % 3];
    const float dp[3] = {P[0] - p_point[0], P[1] - p_point[1], P[2] - p_point[2]};
    const float dq[3] = {Q[0] - p_point[0], Q[1] - p_point[1], Q[2] - p_point[2]};
    const float da = dot3(dp, p_normal), db = dot3(dq, p_normal);
    // Writes into the next free slot. An edge that does not meet the plane leaves found unchanged,
    // and the slot goes to the next edge.
    float* out = points[found];
    // A corner on the plane is taken as it is, and both edges that share it report it. With A on
    // the plane and BC crossing at X, the edges give A, X, A, which is why three points can be
    // found.
    if (std::fabs(da) < 1e-6f) {
      for (int k = 0; k < 4; ++k) out[k] = P[k];
    } else if (std::fabs(db) < 1e-6f) {
      for (int k = 0; k < 4; ++k) out[k] = Q[k];
    } else if (da * db > 0.0f) {
      // Both ends lie on the same side, so the edge does not reach the plane.
      continue;
    } else {
      // Each end is weighted by the other end's distance. With da 1 and db -3 the point is (3P +
      // Q) / 4, a quarter of the way from P. Both distances are at least 1e-6 here, so the sum is
      // not 0.
      const float wa = std::fabs(db), wb = std::fabs(da);
      for (int k = 0; k < 4; ++k) out[k] = (wa * P[k] + wb * Q[k]) / (wa + wb);
    }
    ++found;
  }
  if (found < 2) return false;
  int first = 0, second = 1;
  if (found == 3) {
    // Of three points at least two may coincide, so the pair farthest apart is the real cut.
    // Squared lengths are enough for the comparison.
    float best = -1.0f;
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) {
        const float d[3] = {points[i][0] - points[j][0], points[i][1] - points[j][1], points[i][2] - points[j][2]};
        const float length = dot3(d, d);
        if (length > best) {
          best = length;
          first = i;
          second = j;
        }
      }
  }
  for (int k = 0; k < 4; ++k) {
    r_from[k] = points[first][k];
    r_to[k] = points[second][k];
  }
  return true;
}

void drawSymmetryGuides(const BrushSymmetrySettings& p_symmetry, float p_alpha) {
  const PaintToolTarget* project = PaintToolTarget::active();
  if (!project) return;
  const int32_t mode = p_symmetry.mode == SYMMETRY_RADIAL ? 1 : 0;
  float pivot[4];
  p_symmetry.pivot(pivot);
  const float origin[3] = {pivot[0], pivot[1], pivot[2]};
  const Vector3 worldAxis = p_symmetry.axis();
  float axis[3] = {worldAxis.x, worldAxis.y, worldAxis.z};
  // A plane without a direction (a zero or broken axis) has nothing to show.
  const float axisLength = std::sqrt(dot3(axis, axis));
  // The negated test also catches a NaN length, and a NaN or infinity in any origin coordinate
  // makes the sum non-finite.
  if (!(axisLength > 0.0f) || !std::isfinite(axisLength) || !std::isfinite(origin[0] + origin[1] + origin[2])) return;
  normalize3(axis);
  QuickDraw draw(QuickDraw::World);
  if (mode == 0) {
    const uint64_t hash = p_symmetry.hash();
    uint8_t bytes[16];
    for (int i = 0; i < 8; ++i) {
      // Both numbers are laid out low byte first by shifting, so the key does not depend on the
      // machine's byte order.
      bytes[i] = uint8_t(hash >> (8 * i));
      bytes[8 + i] = uint8_t(project->changeCounter >> (8 * i));
    }
    const uint64_t key = fnv1Hash(bytes, sizeof(bytes));
    if (key != segmentCache().key) {
      // The key is stored even if the rebuild finds no cuts, so an empty result is kept too and is
      // not searched for again on each draw.
      segmentCache().key = key;
      rebuildSegments(*project, origin, axis);
    }
    const std::vector<std::array<float, 8>>& segments = segmentCache().segments;
    if (!segments.empty()) {
      // Dark where the cut lies behind a surface, light where it is seen.
      const struct { float rgb[3]; int32_t depth; } passes[2] = {{{0.5f, 0.2f, 0.2f}, 2}, {{1.0f, 1.0f, 0.7f}, 1}};
      for (const auto& pass : passes) {
        draw.depthMode = pass.depth;
        draw.setColor(pass.rgb[0], pass.rgb[1], pass.rgb[2], 1.0f);
        draw.begin(QuickDraw::Lines);
        for (const std::array<float, 8>& s : segments) {
          draw.addVertex(s[0], s[1], s[2]);
          draw.addVertex(s[4], s[5], s[6]);
        }
        draw.end();
      }
    }
  }
  float centre[3], extent[3];
  if (!projectBounds(*project, centre, extent)) return;
  // The reference must not be nearly parallel to the axis, or the cross product would shrink
  // towards 0. Y serves until the axis comes within about 18 degrees of it, then Z does: for axis
  // Y, u1 becomes X and u2 becomes Z.
  const float reference[3] = {0.0f, std::fabs(axis[1]) < 0.95f ? 1.0f : 0.0f, std::fabs(axis[1]) < 0.95f ? 0.0f : 1.0f};
  float u1[3], u2[3];
  cross3(axis, reference, u1);
  normalize3(u1);
  cross3(u1, axis, u2);
  normalize3(u2);
  const float shrink = mode == 0 ? 0.55f : 0.7f;
  // The half size of the bounding box measured along u1. With extents (2, 1, 1) and u1 along X it
  // is 2, and a mirror's rectangle then reaches 1.1 to each side.
  const float size1 = std::fabs(u1[0]) * extent[0] + std::fabs(u1[1]) * extent[1] + std::fabs(u1[2]) * extent[2];
  const float size2 = std::fabs(u2[0]) * extent[0] + std::fabs(u2[1]) * extent[1] + std::fabs(u2[2]) * extent[2];
  for (int r = 0; r < 3; ++r) {
    u1[r] *= size1 * shrink;
    u2[r] *= size2 * shrink;
  }
  float middle[3] = {origin[0], origin[1], origin[2]};
  if (mode == 0) {
    const float offset[3] = {centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]};
    const float d = dot3(offset, axis);
    // Drops the box centre onto the plane, so the rectangle stays by the meshes when the pivot is
    // far off. For axis X through 0 and a centre of (3, 2, 0), d is 3 and the middle is (0, 2, 0).
    // Radial symmetry keeps the pivot itself.
    for (int r = 0; r < 3; ++r) middle[r] = centre[r] - d * axis[r];
  }
  draw.depthMode = 1;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      draw.setColor(0.2f, 1.0f, 0.7f, p_alpha * 0.5f);
    } else {
      draw.setColor(0.2f, 1.0f, 0.5f, p_alpha);
    }
    if (mode == 0) {
      draw.begin(pass == 0 ? QuickDraw::Quads : QuickDraw::LineLoop);
      // The corners run round the rectangle in order, which the filled quad and the line loop both
      // need; another order would cross the sides.
      const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
      for (const auto& s : signs)
        draw.addVertex(middle[0] + s[0] * u1[0] + s[1] * u2[0], middle[1] + s[0] * u1[1] + s[1] * u2[1],
                       middle[2] + s[0] * u1[2] + s[1] * u2[2]);
    } else {
      draw.begin(pass == 0 ? QuickDraw::TriangleFan : QuickDraw::LineStrip);
      if (pass == 0) draw.addVertex(middle[0], middle[1], middle[2]);
      // 129 points: the last, at a full turn, meets the first and closes the outline, since a line
      // strip does not close itself. The radii along u1 and u2 may differ, which makes the disc an
      // ellipse.
      for (int j = 0; j <= 128; ++j) {
        const float t = float(j) * 2.0f * 3.14159265f / 128.0f, c = std::cos(t), s = std::sin(t);
        draw.addVertex(middle[0] + c * u1[0] + s * u2[0], middle[1] + c * u1[1] + s * u2[1],
                       middle[2] + c * u1[2] + s * u2[2]);
      }
    }
    draw.end();
  }
}

}  // namespace orvo
