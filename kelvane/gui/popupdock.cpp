#include "gui/popupdock.h"

#include <algorithm>
#include <cmath>

#include "gui/control.h"
#include "gui/desktop.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/window.h"
#include "gui/windowcolumn.h"
#include "gui/windowdock.h"
#include "gui/windowrow.h"
#include "gui/windowstack.h"

namespace orvo {

SmartReference<WindowDock> buildPopupDock(Window* p_window, float p_width, float p_height) {
  UIFrame* mainFrame = UIFrame::getMainFrame();
  const float scale = mainFrame ? mainFrame->getDpiScale() : 1.0f;
  GUIQuad area;
  area.setPositions(0.0f, 0.0f, p_width, p_height);
  SmartReference<WindowDock> dock = makeReference<WindowDock>(scale);
  dock->setQuad(area);
  SmartReference<WindowColumn> column = makeReference<WindowColumn>(scale);
  column->setQuad(area);
  dock->addColumn(column, 0.0f, p_width);
  SmartReference<WindowRow> row = makeReference<WindowRow>(scale);
  row->setQuad(area);
  column->addRow(row);
  SmartReference<WindowStack> stack = makeReference<WindowStack>();
  stack->clearDockingFlags();
  stack->setQuad(area);
  row->addStack(stack);
  if (p_window) {
    SmartReference<Window> keep(p_window);
    p_window->removeFromParent();
    p_window->setQuad(area);
    stack->addWindow(keep);
  }
  return dock;
}

UIFrame* frameOfControl(const Control* p_control) {
  const Control* top = p_control;
  while (top && top->parentControl()) top = top->parentControl();
  const auto* root = dynamic_cast<const GUIRoot*>(top);
  return root ? root->getFrame() : nullptr;
}

namespace {

// The monitor that shows the control: the one holding its centre on the screen, else the
// nearest one. False without a desktop, a monitor or a frame holding the control.
bool monitorShowing(const Control* p_control, MonitorInfo& r_monitor) {
  Desktop* desktop = getDesktop();
  UIFrame* frame = p_control ? frameOfControl(p_control) : nullptr;
  if (!desktop || desktop->monitorCount() == 0 || !frame) return false;
  const GUIQuad& q = p_control->getQuad();
  float cx = (q.left() + q.right()) * 0.5f, cy = (q.bottom() + q.top()) * 0.5f;
  if (const Control* parent = p_control->parentControl()) Control::toRoot(parent, cx, cy);
  frame->guiToScreen(cx, cy);
  r_monitor = desktop->monitor(desktop->monitorAt(static_cast<int32_t>(cx), static_cast<int32_t>(cy)));
  return true;
}

// The start of a span of p_size pixels at p_pos kept within [p_start, p_start + p_length): moved
// back to end on the far edge, then forward to start on the near one.
int64_t keepInside(int64_t p_pos, int64_t p_size, int64_t p_start, int64_t p_length) {
  return std::max(std::min(p_pos, p_start + p_length - p_size), p_start);
}

}  // namespace

void moveFrameTo(UIFrame* p_frame, float p_x, float p_y, const Control* p_anchor) {
  if (!p_frame) return;
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool maximized = false;
  p_frame->getPlacement(x, y, w, h, maximized);
  // Truncated toward zero, through 64 bits: a far-off or non-finite point cannot overflow.
  auto screen = [](float p_value) {
    return std::isfinite(p_value) ? static_cast<int64_t>(std::clamp(p_value, -2.0e9f, 2.0e9f)) : int64_t(0);
  };
  int64_t sx = screen(p_x), sy = screen(p_y);
  MonitorInfo m;
  Desktop* desktop = getDesktop();
  bool known = monitorShowing(p_anchor, m);
  if (!known && desktop && desktop->monitorCount() > 0) {
    m = desktop->monitor(desktop->monitorAt(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
    known = true;
  }
  if (known) {
    const float scale = p_frame->getDpiScale() > 0.0f ? p_frame->getDpiScale() : 1.0f;
    sx = keepInside(sx, std::lround(static_cast<float>(w) * scale), m.workX, m.workWidth);
    sy = keepInside(sy, std::lround(static_cast<float>(h) * scale), m.workY, m.workHeight);
  }
  // Placements are in work-area coordinates: the frame's screen position tells the offset.
  const int64_t offsetX = int64_t(p_frame->getWindowX()) - x, offsetY = int64_t(p_frame->getWindowY()) - y;
  auto placement = [](int64_t p_value) {
    return static_cast<int32_t>(std::clamp<int64_t>(p_value, INT32_MIN, INT32_MAX));
  };
  p_frame->setPlacement(placement(sx - offsetX), placement(sy - offsetY), w, h, false);
}

}  // namespace orvo
