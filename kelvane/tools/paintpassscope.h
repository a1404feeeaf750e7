// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintPassScope: the render state around one paint pass. It saves the output, the matrix
// stack, shader, vertex layout, viewport and scissor when it opens and restores them when it
// closes, so that a pass run from the middle of the viewport's drawing leaves it as it was;
// target() makes a paint target current, drawn over its whole size.
#pragma once

#include <cstdint>

#include "cpr/output.h"
#include "cpr/render.h"

namespace orvo {

class PaintPassScope {
 public:
  PaintPassScope() = default;
  PaintPassScope(const PaintPassScope&) = delete;
  PaintPassScope& operator=(const PaintPassScope&) = delete;

  // Makes p_output current (null keeps the current output) and, for a size above 0, sets the
  // viewport and the scissor to the whole p_width x p_height (a scissor left from earlier
  // drawing would cut the pass).
  void target(cpr::Output* p_output, uint32_t p_width = 0, uint32_t p_height = 0);

 private:
  cpr::RenderStateScope m_saved;
};

}  // namespace orvo
