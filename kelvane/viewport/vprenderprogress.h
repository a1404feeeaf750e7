// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPRenderProgress: the small progress bar a scene viewport shows in its corner while the
// scene renders progressively with ray tracing. The bar fills as samples accumulate; once all
// are in (and the denoiser has finished) the done image replaces the frame image for half a
// second, then the flash image stays until the render starts over. It reads everything it
// shows from the scene's render settings and its parent viewport's renderer when it draws.
// Not hit-testable. Main thread only.
#pragma once

#include <cstdint>

#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class VPRenderProgress : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("VPRP");

  VPRenderProgress();
  ~VPRenderProgress() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // The frame image's size.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  // What a draw shows, without drawing: lastShown, lastProgress and completedAt brought up to
  // date, and the image drawn over the bar (frame, done or flash; null when hidden).
  TextureResource* updateProgress();

  // The progress the bar shows, 0 to 1, and whether it is shown at all (after the last draw).
  float lastProgress = 0.0f;
  bool lastShown = false;

  SmartReference<TextureResource> frameImage;
  SmartReference<TextureResource> doneImage;
  SmartReference<TextureResource> flashImage;
  SmartReference<TextureResource> barImage;
  float doneDuration = 0.5f;
  int64_t completedAt = 0;  // microseconds; 0: not complete
};

}  // namespace orvo
