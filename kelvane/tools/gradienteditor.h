// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// GradientEditor: the settings of the "gradienteditor" window the gradient passes read: mode,
// scale, intensity, invert, the backface culling and one colour and one alpha gradient per
// channel.
//
// Stand-in: the record of the gradient editor window of the layers window's effect editors;
// that window (with its panels and toolbar strip) replaces this record when it lands.
#pragma once

#include <cstdint>

#include "gui/gradientdata.h"

namespace orvo {

struct GradientEditor {
  static constexpr uint32_t kChannels = 24;
  enum Mode : int32_t { LINEAR = 0, RADIAL = 1, REFLECTED = 2, DIAMOND = 3, KNURLED = 4 };

  // Colour gradients black to white, alpha gradients opaque.
  GradientEditor() {
    const float white[4] = {1, 1, 1, 1};
    for (uint32_t i = 0; i < kChannels; ++i) {
      colorGradients[i].resetToDefault();
      alphaGradients[i].addHandle(0.0f, -1.0f, white, true);
      alphaGradients[i].addHandle(1.0f, -1.0f, white, false);
    }
  }

  bool invert = false;
  int32_t mode = LINEAR;
  float scale = 1.0f;
  float intensity = 1.0f;
  float backfaceFalloff = 0.0f;
  float backfaceCullingAngle = 180.0f;  // degrees
  bool useNormalMapForCulling = false;
  GradientData colorGradients[kChannels];
  GradientData alphaGradients[kChannels];

  // Stand-in for the window existing with its gradient arrays: false turns the gradient
  // uniforms off, as a missing window does.
  bool exists = true;
};

// The editor the gradient and flood-fill passes read (one per run).
inline GradientEditor& activeGradientEditor() {
  static GradientEditor s_editor;
  return s_editor;
}

}  // namespace orvo
