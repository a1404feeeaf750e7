#include "gui/popupdock.h"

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

void moveFrameTo(UIFrame* p_frame, float p_x, float p_y) {
  if (!p_frame) return;
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool maximized = false;
  p_frame->getPlacement(x, y, w, h, maximized);
  // Placements are in work-area coordinates: the frame's screen position tells the offset.
  const int32_t offsetX = p_frame->getWindowX() - x, offsetY = p_frame->getWindowY() - y;
  p_frame->setPlacement(static_cast<int32_t>(p_x) - offsetX, static_cast<int32_t>(p_y) - offsetY, w, h, false);
}

}  // namespace orvo
