// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FalloffDisplay: the graph of a brush's backface falloff: the paint weight falling off towards
// the culling angle, drawn by "data/shader/paint/falloffviz.frag" over a rectangle that
// "data/shader/paint/rect.vert" places from six vertices. The falloff panel copies its two
// slider values in every tick, so the graph shows what the sliders show while they move.
#pragma once

#include "core/smartreference.h"
#include "gui/control.h"
#include "resource/shaderresource.h"

namespace orvo {

class FalloffDisplay : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("FOFD");

  FalloffDisplay();
  ~FalloffDisplay() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Binds "uFalloffAmount", "uMaxAngle" (the cosine of the angle), "uPaintColor" (the accent)
  // and "uPosAndSize" (the rectangle as fractions of the viewport, origin top left) and draws.
  void drawSelf() override;

  float falloff = 0.0f;   // falloff amount shown, 0..1
  float maxAngle = 0.0f;  // culling angle shown, degrees
  SmartReference<ShaderResource> shader;  // requested on the first draw

  // What the last draw bound as "uMaxAngle", and how many draws ran (for checks).
  float boundMaxAngle = 0.0f;
  int32_t drawCount = 0;
};

}  // namespace orvo
