// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportPickHit: what lies under one point of a viewport, as the object-ID pick and the
// exact triangle test find it.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

struct ViewportPickHit {
  // The sub-mesh hit; null when nothing is. Without a hit every other field is 0 except x, y
  // and barycentric, which are left as they were.
  SmartReference<SubMeshSceneObject> object;
  int32_t triangle = 0;  // in the whole mesh: the sub-mesh's first index / 3 + subMeshTriangle
  float x = 0.0f, y = 0.0f;  // the point picked, unchanged
  float barycentric[3] = {0, 0, 0};  // weights of the triangle's three corners
  int32_t subMeshTriangle = 0;
  float uv[2] = {0, 0};  // first texture coordinate, wrapped into [0, 1)
  float reserved0[2] = {0, 0};
  float textureUV[2] = {0, 0};  // uv through the material's texture-coordinate transform
  float reserved1[2] = {0, 0};
  float position[4] = {0, 0, 0, 0};  // world space
};

}  // namespace orvo
