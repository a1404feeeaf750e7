// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushStencilSettings: the stencil image laid over the view while painting, and its geometry:
// the texture matrix from view coordinates into the stencil, the padding a blurred,
// non-repeating stencil keeps around its edge, and the shader parameters of the paint passes.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/smartreference.h"
#include "resource/textureresource.h"

namespace orvo {

// The stencil parameters of the paint shaders, as bindShader sets them.
struct StencilShaderValues {
  matrix textureMatrix;                // "uStencilTextureMatrix"
  float padding[2] = {1.0f, 1.0f};     // "uStencilPadding"
  int32_t wrap = 1;                    // "uStencilWrap": 1 repeating or disabled
  float fade = 0.0f;                   // "uStencilFade"
  float brightness = 1.0f;             // "uStencilBrightness"
  float contrast = 1.0f;               // "uStencilContrast"
  float invert = 0.0f;                 // "uStencilInvert"
};

struct BrushStencilSettings {
  BrushStencilSettings() = default;
  BrushStencilSettings(const BrushStencilSettings&) = default;
  BrushStencilSettings& operator=(const BrushStencilSettings&) = default;
  // Takes the texture reference over without counting.
  BrushStencilSettings(BrushStencilSettings&&) noexcept = default;
  BrushStencilSettings& operator=(BrushStencilSettings&&) noexcept = default;

  bool enabled = false;
  SmartReference<TextureResource> texture;  // shared between copies; none by default
  float scaleU = 1.0f, scaleV = 1.0f;      // at least 0.001
  float offsetX = 0.0f, offsetY = 0.0f;    // position in view heights (1 moves it by the whole height)
  float rotation = 0.0f;                   // degrees
  float blur = 0.0f;                       // 0..1, drives the padding
  bool repeat = true;                      // the stencil tiles
  float fade = 0.0f;                       // 0..1
  bool invert = false;
  float brightness = 1.0f;  // 0..10
  float contrast = 1.0f;    // 0..10

  // Width / height of the texture within 0.001..1000; 1 when off, without a texture or for a
  // texture of at most one texel in either direction.
  float aspect() const;
  // Texels kept clear around a blurred, non-repeating stencil: 4 + height x blur / 8, never
  // more than (min(width, height) - 1) / 2, so the padded area is never empty; 0 otherwise.
  int32_t paddingPixels() const;
  // How much the texture coordinates grow so the padding stays outside the picture.
  void paddingScale(float r_scale[2]) const;
  // View clip coordinates into stencil coordinates, -1..1 across the stencil picture: the view's
  // aspect (width / height) and the stencil's keep it unstretched; offsets, rotation and scales
  // place it. The identity for a default square stencil in a square view.
  matrix textureMatrix(float p_viewAspect) const;
  // The stencil parameters of the current shader: "uStencilTextureMatrix", "uStencilPadding",
  // "uStencilWrap", "uStencilFade", "uStencilBrightness", "uStencilContrast", "uStencilInvert".
  void bindShader(float p_viewAspect) const;
  StencilShaderValues shaderValues(float p_viewAspect) const;

  void validate();
  // The stencil hash: the texture's settings hash (or the FNV-1 basis), continued over the
  // scales, offsets, rotation, repeat, fade, blur, invert, enabled, brightness and contrast.
  uint64_t hash() const;
};

}  // namespace orvo
