// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/viewportsettingswindow.h"

#include <algorithm>
#include <cmath>

#include "gui/button.h"
#include "gui/guiroot.h"
#include "gui/popupdock.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "viewport/viewport.h"

namespace orvo {

namespace {
constexpr const char* kName = "vpsettings";

// How much wider than itself the widest row of the panel's windows asks to be: such a row
// squeezes its stretching items (the wireframe strength slider) below their own width.
float rowOverflow(Control& p_control) {
  float overflow = 0.0f;
  if (auto* window = dynamic_cast<AutoWindow*>(&p_control))
    overflow = std::max(0.0f, window->contentWidth - window->getQuad().width());
  for (const SmartReference<Control>& child : p_control.getChildren())
    if (child) overflow = std::max(overflow, rowOverflow(*child));
  return overflow;
}
}  // namespace

ViewportSettingsWindow::ViewportSettingsWindow() : AutoWindow("Viewport Settings") {
  clearDockingFlags();
  hideOnClose = false;
  setPreferredWidth(300.0f);
  setPreferredHeight(300.0f);
}

ViewportSettingsWindow::~ViewportSettingsWindow() = default;

void ViewportSettingsWindow::closeFor(const Viewport* p_viewport) {
  auto* open = dynamic_cast<ViewportSettingsWindow*>(WindowRegistry::findWindow(kName));
  if (!open || open->owner != p_viewport) return;
  open->owner = nullptr;
  open->clear();
  if (UIFrame* frame = UIFrame::findFrameOfWindow(kName)) UIFrame::scheduleDestroy(frame);
  WindowRegistry::unregisterWindow(kName);
}

void ViewportSettingsWindow::toggle(Viewport* p_viewport) {
  if (WindowRegistry::findWindow(kName) && UIFrame::isWindowVisible(kName)) {
    UIFrame* frame = UIFrame::findFrameOfWindow(kName);
    if (!frame) return;
    if (auto* open = dynamic_cast<ViewportSettingsWindow*>(WindowRegistry::findWindow(kName))) {
      open->owner = nullptr;
      open->clear();
    }
    UIFrame::scheduleDestroy(frame);
    WindowRegistry::unregisterWindow(kName);
    return;
  }
  if (!p_viewport) return;
  SmartReference<ViewportSettingsWindow> panel(new ViewportSettingsWindow());
  panel->setName(kName);
  panel->layout();
  WindowRegistry::registerWindow(kName, SmartReference<Window>(panel.get()));
  UIFrame::showWindow(SmartReference<Window>(panel.get()));
  panel->clear();
  panel->owner = p_viewport;
  p_viewport->placeSettingsGUI(*panel);
  panel->layout();
  // The panel takes the width of its widest row, so every control keeps its own width.
  if (const float overflow = std::ceil(rowOverflow(*panel)); overflow > 0.0f) {
    GUIQuad wider = panel->getQuad();
    wider.setPositions(wider.left(), wider.bottom(), wider.right() + overflow, wider.top());
    panel->setQuad(wider);
  }
  panel->sizeToContent(true, false);

  // 8 units inside the viewport's right edge, the top one button height below the options
  // button's bottom edge.
  UIFrame* frame = UIFrame::findFrameOfWindow(kName);
  UIFrame* viewFrame = frameOfControl(p_viewport);
  if (!frame || !viewFrame || !viewFrame->getRoot()) return;
  const GUIQuad& v = p_viewport->getQuad();
  const GUIQuad& button = p_viewport->optionsButton->getQuad();
  float left = v.width() - 8.0f - panel->getQuad().width();
  float top = button.bottom() - button.height();
  Control::toRoot(p_viewport, left, top);
  const float scale = viewFrame->getDpiScale();
  const float rootHeight = viewFrame->getRoot()->getQuad().height();
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool maximized = false;
  frame->getPlacement(x, y, w, h, maximized);
  x = viewFrame->getWindowX() + static_cast<int32_t>(left * scale);
  y = viewFrame->getWindowY() + static_cast<int32_t>((rootHeight - top) * scale);
  frame->setPlacement(std::max(x, 0), std::max(y, 0), w, h, false);
}

}  // namespace orvo
