// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/viewportpicking.h"

#include <cmath>

#include "mesh/meshquery.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "viewport/cameraviewops.h"

namespace orvo {

namespace {

float dot3(const float* p_a, const float* p_b) { return p_a[0] * p_b[0] + p_a[1] * p_b[1] + p_a[2] * p_b[2]; }

}  // namespace

bool refineTriangleHit(const float (&p_a)[3], const float (&p_b)[3], const float (&p_c)[3], const float (&p_origin)[3],
                       const float (&p_direction)[3], float (&r_weights)[3], float& r_distance) {
  const float e1[3] = {p_b[0] - p_a[0], p_b[1] - p_a[1], p_b[2] - p_a[2]};
  const float e2[3] = {p_c[0] - p_a[0], p_c[1] - p_a[1], p_c[2] - p_a[2]};
  const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  // |n| is twice the area, so triangles below about 1.6e-5 square units are refused, before any
  // output is written.
  if (dot3(n, n) < 1e-9f) return false;
  float point[3] = {p_origin[0], p_origin[1], p_origin[2]};
  const float facing = dot3(p_direction, n);
  // The division needs a ray that is not parallel to the plane. Otherwise the point stays at the
  // origin and r_distance comes out 0.
  if (std::fabs(facing) > 1e-6f) {
    const float toPlane[3] = {p_a[0] - p_origin[0], p_a[1] - p_origin[1], p_a[2] - p_origin[2]};
    const float t = dot3(toPlane, n) / facing;
    for (int k = 0; k < 3; ++k) point[k] = p_origin[k] + t * p_direction[k];
  }
  const float* corners[3] = {p_a, p_b, p_c};
  int nearestEdge = 0;
  float nearestT = 0.0f, nearest = INFINITY;
  for (int edge = 0; edge < 3; ++edge) {
    const float(&from)[3] = *reinterpret_cast<const float(*)[3]>(corners[edge]);
    const float(&to)[3] = *reinterpret_cast<const float(*)[3]>(corners[(edge + 1) % 3]);
    float t = 0.0f;
    const float distance = distanceToSegment(point, from, to, t);
    // The strict test keeps the earlier edge on a tie, as at a shared corner.
    if (distance < nearest) {
      nearest = distance;
      nearestEdge = edge;
      nearestT = t;
    }
  }
  float weights[3] = {0, 0, 0};
  // On edge 1, from b to c, with t = 0.25 the weights are 0, 0.75 and 0.25.
  weights[nearestEdge] = 1.0f - nearestT;
  weights[(nearestEdge + 1) % 3] = nearestT;
  // Those weights become about 0.00003, 0.74996 and 0.25001: none is 0 and the sum stays 1 within
  // rounding.
  for (int k = 0; k < 3; ++k) r_weights[k] = weights[k] * 0.9999f + 3.3333e-5f;
  // Measured to the point on the plane, before it was moved to the edge.
  const float offset[3] = {point[0] - p_origin[0], point[1] - p_origin[1], point[2] - p_origin[2]};
  r_distance = std::sqrt(dot3(offset, offset));
  return true;
}

bool getSurfaceData(SubMeshSceneObject& r_subMesh, uint32_t p_triangle, const float (&p_weights)[3], float (&r_uv)[2],
                    float (&r_position)[4]) {
  MeshSceneObject* meshObject = r_subMesh.getParentMesh();
  if (!meshObject || !meshObject->mesh) return false;
  const float* positions[3] = {};
  const float* texcoords[3] = {};
  // A mesh without texture coordinates still has a position.
  if (!getMeshTrianglePointers(meshObject->mesh, p_triangle, positions, texcoords)) {
    // Cleared whatever the failed call stored, so that the loop below leaves the coordinates at 0.
    for (const float*& texcoord : texcoords) texcoord = nullptr;
    if (!getMeshTrianglePointers(meshObject->mesh, p_triangle, positions, nullptr)) return false;
  }
  float local[3] = {0, 0, 0};
  r_uv[0] = r_uv[1] = 0.0f;
  for (int corner = 0; corner < 3; ++corner) {
    for (int k = 0; k < 3; ++k) local[k] += p_weights[corner] * positions[corner][k];
    if (texcoords[corner]) {
      r_uv[0] += p_weights[corner] * texcoords[corner][0];
      r_uv[1] += p_weights[corner] * texcoords[corner][1];
    }
  }
  const matrix world = r_subMesh.getWorldTransform();
  const float* m = world.m;
  // The axes lie in m[0..2], m[4..6] and m[8..10] and the translation in m[12..14], so the local
  // position is multiplied as a row vector.
  for (int k = 0; k < 3; ++k) r_position[k] = local[0] * m[k] + local[1] * m[4 + k] + local[2] * m[8 + k] + m[12 + k];
  r_position[3] = 1.0f;
  return true;
}

}  // namespace orvo
