// The projection of a layer pass: model, projection and normal matrices (row-major, translation
// in the last row, applied to row vectors) and the drawn mesh's tangent convention.
#pragma once

#include <cstdint>

#include "layers/layerprojector.h"
#include "layers/shaderstage.h"

namespace orvo {

class TransformStage : public ShaderStage {
 public:
  bool isActive() const override { return true; }
  // bind with a default (UV) projector.
  void bind() const override;
  // uTextureMatrix, uTextureMatrixInv, uModelView, uModelViewIT and uLayerTangentParams as the
  // projector's mode needs them.
  void bind(const LayerProjector& p_projector) const;

  void setModelMatrix(const float p_matrix[16]);
  // projectionMatrix = the projector transform with rows 0-2 scaled by half the extents,
  // inverted (unchanged when singular); normalMatrix = its rotation, rows normalised, transposed.
  void setProjection(const float p_projector[16], const float p_extents[3]);

  float modelMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float normalMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t tangentMethod = 1;  // 0 Pellivar, 1 Mikk, 2 Maya, 3 3DS Max
  int32_t tangentFlag = 0;
};

// Row-major 4 x 4 helpers of the layer passes.
void multiplyMatrix(const float p_a[16], const float p_b[16], float r_out[16]);
bool invertMatrix(const float p_m[16], float r_out[16]);
void transposeMatrix(const float p_m[16], float r_out[16]);

}  // namespace orvo
