// How a layer is projected onto the meshes: UV (1), tri-planar (2), 3D (4) or planar (16), with
// the UV placement and the tri-planar and planar settings the layer shaders read.
#pragma once

#include <cstdint>

namespace orvo {

struct LayerProjector {
  int32_t mode = 1;
  float uvScale[2] = {1.0f, 1.0f};
  float uvOffset[2] = {0.0f, 0.0f};
  float uvRotation = 0.0f;  // degrees
  float triplanarFade = 0.5f;
  float fragmentNormal = 0.5f;
  bool planarClamp = false;
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-major, translation last row

  bool positional() const { return mode == 2 || mode == 4 || mode == 16; }
  // The UV transform (row-major 4 x 4): scale, then rotation about Z, then offset.
  void uvTransform(float r_matrix[16]) const;
};

}  // namespace orvo
