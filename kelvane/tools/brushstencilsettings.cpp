// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/brushstencilsettings.h"

#include <cmath>

#include "cpr/render.h"

namespace orvo {

void BrushStencilSettings::textureMatrix(float p_aspect, float* r_matrix) const {
  const float radians = angle * 3.14159265f / 180.0f;
  const float c = std::cos(radians), s = std::sin(radians);
  const float sx = scale[0] != 0.0f ? 1.0f / scale[0] : 0.0f;
  const float sy = scale[1] != 0.0f ? 1.0f / scale[1] : 0.0f;
  // Stencil coordinates: clip (x, y) with y scaled to the view's aspect, moved by the offset,
  // turned by the angle and divided by the scale, then mapped from -1..1 to 0..1.
  for (int i = 0; i < 16; ++i) r_matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
  r_matrix[0] = 0.5f * sx * c;
  r_matrix[1] = 0.5f * sy * -s;
  r_matrix[4] = 0.5f * sx * s * p_aspect;
  r_matrix[5] = 0.5f * sy * c * p_aspect;
  r_matrix[12] = 0.5f - 0.5f * (sx * (c * offset[0] + s * offset[1]));
  r_matrix[13] = 0.5f - 0.5f * (sy * (-s * offset[0] + c * offset[1]));
}

void BrushStencilSettings::bind(float p_aspect) const {
  float matrix[16];
  textureMatrix(p_aspect, matrix);
  cpr::Render::setMatrix("uStencilTextureMatrix", matrix);
  cpr::Render::setFloat("uStencilPadding", padding);
  cpr::Render::setInt("uStencilWrap", wrap ? 1 : 0);
  cpr::Render::setFloat("uStencilFade", enabled ? fade : 0.0f);
  cpr::Render::setFloat("uStencilBrightness", brightness);
  cpr::Render::setFloat("uStencilContrast", contrast);
  cpr::Render::setInt("uStencilInvert", invert ? 1 : 0);
}

}  // namespace orvo
