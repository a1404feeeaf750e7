// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidecolorsampler.h"

#include "gui/control.h"
#include "viewport/viewport.h"

namespace orvo {

ColorSamplerAccess*& colorSamplerAccess() {
  static ColorSamplerAccess* s_access = nullptr;
  return s_access;
}

void VPGuideColorSampler::drawUI(const VPDrawRecord& p_view) {
  ColorSamplerAccess* sampler = colorSamplerAccess();
  if (!sampler || !sampler->isShowing() || !p_view.viewport) return;
  float x = 0.0f, y = 0.0f;
  Viewport* under = sampler->viewportUnderCursor(x, y);
  if (!under || sampler->separatorDragging() || under != p_view.viewport) return;
  // Root units to the viewport's own, origin at its bottom-left corner.
  Control::toLocal(under, x, y);
  // The editor's monitor scale is not known here: 1, as for a monitor outside the list.
  sampler->drawMagnifier(x, y, 1.0f);
}

}  // namespace orvo
