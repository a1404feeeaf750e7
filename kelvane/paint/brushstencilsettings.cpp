// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/brushstencilsettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cpr/render.h"
#include "mesh/meshhash.h"
#include "paint/brushclamp.h"

namespace orvo {

float BrushStencilSettings::aspect() const {
  if (!enabled || !texture) return 1.0f;
  const uint32_t width = texture->desc().width, height = texture->desc().height;
  if (width <= 1 || height <= 1) return 1.0f;
  return std::min(std::max(float(width) / float(std::max(1u, height)), 0.001f), 1000.0f);
}

int32_t BrushStencilSettings::paddingPixels() const {
  if (blur == 0.0f || !enabled || !texture || repeat) return 0;
  const int32_t width = texture->desc().width, height = texture->desc().height;
  const int32_t padding = 4 + int32_t(float(height) * blur / 8.0f);
  const int32_t largest = (std::min(width, height) - 1) / 2;
  // The padded copy must still be a texture the GPU can make: a source at the size limit gets
  // less padding (none at the limit itself) rather than no prepared stencil at all.
  const int32_t limit = cpr::Render::isInitialized() ? int32_t(cpr::Render::getPlatformInfo().maxTextureSize) : 16384;
  const int32_t room = (limit - std::max(width, height)) / 2;
  return std::max(0, std::min({padding, largest, room}));
}

void BrushStencilSettings::paddingScale(float r_scale[2]) const {
  r_scale[0] = r_scale[1] = 1.0f;
  const int32_t b = paddingPixels();
  if (b == 0) return;
  const float width = float(texture->desc().width), height = float(texture->desc().height);
  r_scale[0] = width / (width - 2.0f * float(b));
  r_scale[1] = height / (height - 2.0f * float(b));
}

matrix BrushStencilSettings::textureMatrix(float p_viewAspect) const {
  matrix m = matrix::identity();
  // A view without width or height has no aspect: it is taken as square.
  m.m[0] = p_viewAspect > 0.0f && std::isfinite(p_viewAspect) ? 1.0f / p_viewAspect : 1.0f;
  const float a = aspect();
  translateMatrix(m, a * offsetX * 2.0f, offsetY * 2.0f, 0.0f);
  rotateMatrix(m, rotation, Vector3{0.0f, 0.0f, 1.0f});
  for (int r = 0; r < 4; ++r) {
    m.m[r] *= a / scaleU;
    m.m[4 + r] *= 1.0f / scaleV;
  }
  invertAffineMatrix(m);
  return m;
}

StencilShaderValues BrushStencilSettings::shaderValues(float p_viewAspect) const {
  StencilShaderValues values;
  values.textureMatrix = textureMatrix(p_viewAspect);
  paddingScale(values.padding);
  values.wrap = repeat || !enabled ? 1 : 0;
  values.fade = fade;
  values.brightness = brightness;
  values.contrast = contrast;
  values.invert = invert ? 1.0f : 0.0f;
  return values;
}

void BrushStencilSettings::bindShader(float p_viewAspect) const {
  const StencilShaderValues values = shaderValues(p_viewAspect);
  const float padding[4] = {values.padding[0], values.padding[1], 0.0f, 0.0f};
  cpr::Render::setMatrix("uStencilTextureMatrix", values.textureMatrix.m);
  cpr::Render::setVec2Array("uStencilPadding", padding, 1);
  cpr::Render::setInt("uStencilWrap", values.wrap);
  cpr::Render::setFloat("uStencilFade", values.fade);
  cpr::Render::setFloat("uStencilBrightness", values.brightness);
  cpr::Render::setFloat("uStencilContrast", values.contrast);
  cpr::Render::setFloat("uStencilInvert", values.invert);
}

void BrushStencilSettings::validate() {
  // A NaN scale would leave the texture matrix singular: it becomes the smallest scale. An
  // infinite one (a long scaling drag overflows) becomes the largest finite scale, from which
  // scaling back works; an offset or angle that is not a number, or infinite, would make every
  // texel of the matrix NaN and mask the whole stroke: it becomes 0.
  scaleU = scaleU >= 0.001f ? std::min(scaleU, std::numeric_limits<float>::max()) : 0.001f;
  scaleV = scaleV >= 0.001f ? std::min(scaleV, std::numeric_limits<float>::max()) : 0.001f;
  for (float* value : {&offsetX, &offsetY, &rotation})
    if (!std::isfinite(*value)) *value = 0.0f;
  contrast = brushClamp(contrast, 0.0f, 10.0f);
  fade = brushClamp(fade, 0.0f, 1.0f);
  blur = brushClamp(blur, 0.0f, 1.0f);
  brightness = brushClamp(brightness, 0.0f, 10.0f);
}

uint64_t BrushStencilSettings::hash() const {
  uint64_t h = kFnv1OffsetBasis;
  if (texture) {
    const uint32_t settings = texture->settingsHash();
    h = fnv1Hash(&settings, 4, h);
  }
  h = fnv1Hash(&scaleU, 4, h);
  h = fnv1Hash(&scaleV, 4, h);
  h = fnv1Hash(&offsetX, 4, h);
  h = fnv1Hash(&offsetY, 4, h);
  h = fnv1Hash(&rotation, 4, h);
  const uint8_t repeatByte = repeat ? 1 : 0, invertByte = invert ? 1 : 0, enabledByte = enabled ? 1 : 0;
  h = fnv1Hash(&repeatByte, 1, h);
  h = fnv1Hash(&fade, 4, h);
  h = fnv1Hash(&blur, 4, h);
  h = fnv1Hash(&invertByte, 1, h);
  h = fnv1Hash(&enabledByte, 1, h);
  h = fnv1Hash(&brightness, 4, h);
  return fnv1Hash(&contrast, 4, h);
}

}  // namespace orvo
