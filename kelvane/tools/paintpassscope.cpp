// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/paintpassscope.h"

namespace orvo {

// Viewport and scissor come from one rectangle so that they agree; a zero in either dimension
// leaves both untouched, even when the output changed.
void PaintPassScope::target(cpr::Output* p_output, uint32_t p_width, uint32_t p_height) {
  if (p_output) cpr::Render::setOutput(p_output);
  if (p_width == 0 || p_height == 0) return;
  const cpr::Rect whole{0, 0, int32_t(p_width), int32_t(p_height)};
  cpr::Render::setViewport(whole);
  cpr::Render::setScissor(whole);
}

}  // namespace orvo
