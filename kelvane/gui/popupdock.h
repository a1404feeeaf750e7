// The dock of a pop-up frame (a tooltip, a focused panel): one column, one row and one stack,
// each placed at (0, 0) with the content's size, the stack taking no part in docking, holding
// the one window. Main thread only.
#pragma once

#include "core/smartreference.h"

namespace orvo {

class Control;
class UIFrame;
class Window;
class WindowDock;

// Takes p_window out of any parent, gives it the quad (0, 0)-(width, height) and puts it into a
// new dock at the main frame's DPI scale.
SmartReference<WindowDock> buildPopupDock(Window* p_window, float p_width, float p_height);
// The frame whose GUI root holds the control, or null.
UIFrame* frameOfControl(const Control* p_control);
// Moves a pop-up frame's top-left corner to a screen point (pixels, truncated), keeping its size,
// and keeps the frame inside the work area of the monitor that shows the anchor control (the
// monitor holding the point when the anchor is in no frame): a frame that would pass the work
// area's right or bottom edge moves left or up to end on it; one larger than the work area
// starts at its left or top edge. A frame that fits lands exactly on the point.
void moveFrameTo(UIFrame* p_frame, float p_x, float p_y, const Control* p_anchor);

}  // namespace orvo
