// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidecolorsampler.h"

#include "gui/control.h"
#include "viewport/colorsampler.h"
#include "viewport/colorsampleroverlay.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"

namespace orvo {

void VPGuideColorSampler::drawUI(const VPDrawRecord& p_view) {
  ColorSampler* sampler = ColorSampler::get();
  if (!sampler || !sampler->waitingForInput() || !isOverlayVisible() || !p_view.viewport) return;
  float x = 0.0f, y = 0.0f;
  bool onMainFrame = false;
  Viewport* under = sampler->findViewportUnderCursor(x, y, onMainFrame);
  if (!under || viewportLink().separatorDragActive || under != p_view.viewport) return;
  // The frame's units to the viewport's own, origin at its bottom-left corner.
  Control::toLocal(under, x, y);
  // The editor's monitor scale is not known to the guides: 1, as for a monitor outside the
  // editor's list.
  drawLoupe(x, y, 1.0f);
}

}  // namespace orvo
