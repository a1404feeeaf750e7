// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintDab: one placed brush dab of a stroke.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

namespace orvo {

class SubMeshSceneObject;

struct PaintDab {
  Vector4 refNormal = {0, 0, 0, 0};
  Vector4 uv = {0, 0, 0, 0};             // texture coordinate (texture-space position of texture strokes)
  Vector4 scatterOffset = {0, 0, 0, 0};  // scatter displacement, already scaled
  Vector4 fromPrevious = {0, 0, 0, 0};   // from the previous dab (or the segment start) to this one
  Vector4 direction = {0, 0, 0, 0};      // unit direction of travel
  float flow = 1.0f;
  int32_t textureFrame = 0;  // tip-texture frame
  float radius = 0.025f;     // half the size
  float angle = 0.0f;        // degrees
  float hardness = 1.0f, squish = 1.0f, warp = 1.0f, opacity = 1.0f;
  SubMeshSceneObject* subMesh = nullptr;  // not owned
  int32_t triangle = -1;
  matrix frame = matrix::identity();  // rows tangent, bitangent, normal, position
};

}  // namespace orvo
