// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintSample: one point of the mesh surface as painting sees it. All vectors are world space.
// An empty sample (initPaintSample) has no sub-mesh, triangle -1 and an identity frame: nothing
// was hit. Samples are copied whole; the sub-mesh is not owned.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

namespace orvo {

class SubMeshSceneObject;

struct PaintSample {
  Vector4 uv = {0, 0, 0, 0};          // first texture coordinate (u, v, 0, 0)
  Vector4 normal = {0, 0, 0, 0};      // interpolated vertex normal, unit, w 0
  Vector4 tangent = {0, 0, 0, 0};     // unit, w as transformed
  Vector4 bitangent = {0, 0, 0, 0};   // unit
  Vector4 faceNormal = {0, 0, 0, 0};  // the triangle's geometric normal, w 0 (zero for no area)
  Vector4 position = {0, 0, 0, 0};    // w 1 once filled
  Vector4 hitRay = {0, 0, 0, 0};      // ray origin to position (ray and screen pickers only)
  SubMeshSceneObject* subMesh = nullptr;
  int32_t triangle = -1;              // in the parent mesh: first index / 3 + local triangle
  matrix frame = matrix::identity();  // rows tangent, bitangent, normal, position (orthonormal)
  Vector4 refNormal = {0, 0, 0, 0};   // reference normal for culling and projection
};

inline PaintSample initPaintSample() { return PaintSample(); }

}  // namespace orvo
