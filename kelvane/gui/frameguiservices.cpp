// The dispatcher's tooltip services: the tooltip shown in a frame of its own, placed on the
// desktop next to the pointer.
#include "gui/frameguiservices.h"

#include <cmath>

#include "gui/control.h"
#include "gui/desktop.h"
#include "gui/framegui.h"
#include "gui/text.h"
#include "gui/tooltipwindow.h"
#include "gui/uiframe.h"

namespace orvo {

namespace {

// Gap between the pointer and the top of a tooltip below it, GUI units.
constexpr float kTooltipOffset = 16.0f;
// Gap between a control's top edge and a tooltip placed above it, GUI units.
constexpr float kTooltipGapAbove = 2.0f;

SmartReference<TooltipWindow>& shownTooltip() {
  static SmartReference<TooltipWindow> s_tooltip;
  return s_tooltip;
}

// The tooltip's top-left corner: 16 units below the pointer, moved left to end at the work
// area's right edge; above the control when it would pass the work area's bottom.
void openTooltip(FrameGUI& p_gui, Control* p_hovered, float p_pointerY) {
  UIFrame* frame = p_gui.getFrame();
  Desktop* desktop = getDesktop();
  if (!frame || !desktop || !p_hovered) return;
  SmartReference<Control> hovered(p_hovered);
  int32_t cursorX = 0, cursorY = 0;
  desktop->getCursorPos(cursorX, cursorY);
  // Frames are created at screen positions, so the cursor's x needs no work-area offset.
  float x = static_cast<float>(cursorX);
  float gx = 0.0f, gy = p_pointerY - kTooltipOffset;
  frame->guiToScreen(gx, gy);
  const float y = std::trunc(gy);

  SmartReference<TooltipWindow> tooltip = makeReference<TooltipWindow>();
  shownTooltip() = tooltip;
  const MonitorInfo monitor = desktop->monitor(desktop->monitorAt(static_cast<int32_t>(x), static_cast<int32_t>(y)));
  const bool contained = monitor.contains(static_cast<int32_t>(x), static_cast<int32_t>(y));
  const float right = static_cast<float>(monitor.workX + monitor.workWidth);
  const float bottom = static_cast<float>(monitor.workY + monitor.workHeight);
  const float monitorScale = contained ? monitor.scale : 1.0f;

  SmartReference<TooltipString> text = hovered->getTooltip();
  tooltip->setText(text ? text->text.c_str() : "");
  float width = 0.0f, height = 0.0f;
  bool sx = false, sy = false;
  tooltip->getLayoutSize(width, height, sx, sy);
  if (x + width * monitorScale > right) x = std::trunc(right - width * monitorScale);
  tooltip->openFrame(x, y);
  if (y + height * frame->getDpiScale() > bottom) {
    float ax = hovered->getQuad().left(), ay = hovered->getQuad().bottom();
    if (Control* parent = hovered->parentControl()) Control::toRoot(parent, ax, ay);
    ay += hovered->getQuad().height() + height + kTooltipGapAbove;
    frame->guiToScreen(ax, ay);
    tooltip->moveFrame(x, ay, hovered.get());
  }
}

}  // namespace

void installFrameGUIServices() {
  FrameGUIServices& s = frameGUIServices();
  s.openTooltip = openTooltip;
  s.closeTooltip = [] {
    SmartReference<TooltipWindow> tooltip = std::move(shownTooltip());
    if (tooltip) tooltip->closeFrame();
  };
  s.tooltipShown = [] { return static_cast<bool>(shownTooltip()); };
}

TooltipWindow* currentTooltip() { return shownTooltip().get(); }

}  // namespace orvo
