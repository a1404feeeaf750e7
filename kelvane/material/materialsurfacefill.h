// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What the material surface's fill pass is handed and what it sends to the fill shader.
#pragma once

#include <cstdint>

namespace orvo {

class TextureResource;

// Two switches of a fill.
struct FillSwitches {
  bool applyAdjustments = true;  // colour, shift, invert, contrast and handedness settings apply
  bool metalWorkflow = true;     // the project uses the metalness workflow
};

// Read only by paint-stroke passes.
struct StrokeInputs {
  bool erasing = false;
  bool singleChannel = false;
  float color[4] = {0, 0, 0, 0};
  TextureResource* stroke = nullptr;
  TextureResource* existing = nullptr;
  TextureResource* uv = nullptr;  // none: the white texture
};

// The uniforms of the fill shader for one channel.
struct FillUniforms {
  int32_t source = 0;
  int32_t grayScale = 0;
  int32_t replaceColor = 0;
  int32_t invert = 0;
  int32_t useRecolor = 0;
  float hsvShift[3] = {0, 0, 1};
  float goal[3] = {1, 1, 1};
  float contrast = 1;
  int32_t normalChannel = 0;
  float leftHanded = 0;
  float metalWorkflow = 1;
  TextureResource* fillTexture = nullptr;
};

// Hue in degrees (0-360), saturation and value, of an RGB colour.
void fillRgbToHsv(const float p_rgb[3], float r_hsv[3]);

}  // namespace orvo
