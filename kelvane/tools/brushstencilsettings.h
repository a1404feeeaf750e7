// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushStencilSettings: the stencil image laid over the view while painting: on/off, angle,
// scale and offset in view space, wrap, fade, brightness, contrast and invert.
//
// Stand-in: the painting engine's stencil record of a paint effect's tool slot; replaced by it
// when the engine lands.
#pragma once

#include <cstdint>

namespace orvo {

struct BrushStencilSettings {
  bool enabled = false;
  float angle = 0.0f;  // degrees
  float scale[2] = {1.0f, 1.0f};
  float offset[2] = {0.0f, 0.0f};
  bool wrap = true;
  float padding = 0.0f;
  float fade = 1.0f;  // how strongly the stencil masks the paint, when enabled
  float brightness = 0.0f;
  float contrast = 1.0f;
  bool invert = false;

  // The 4x4 matrix (columns) from the view's clip coordinates to stencil coordinates for a view
  // of this aspect ratio (height over width): the offset, the rotation and the scale.
  void textureMatrix(float p_aspect, float* r_matrix) const;
  // Sets "uStencilTextureMatrix", "uStencilPadding", "uStencilWrap", "uStencilFade" (0 when
  // off, so the stencil masks nothing), "uStencilBrightness", "uStencilContrast" and
  // "uStencilInvert" on the current shader.
  void bind(float p_aspect) const;
};

}  // namespace orvo
