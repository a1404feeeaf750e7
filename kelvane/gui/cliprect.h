// Clip rectangles of framed containers: the control's rectangle in root space, inset, cut to
// the non-negative quadrant as the scissor needs it.
#pragma once

#include "gui/control.h"

namespace orvo {

// x = left + p_inset, y = bottom + p_inset (root space), width - 2 p_inset - p_cutRight,
// height - 2 p_inset; a negative x becomes 0, a negative y
// becomes 0 and the height shrinks by as much, never below 0.
GUIRect insetClipRect(const Control& p_control, float p_inset, float p_cutRight);

}  // namespace orvo
