#include "gui/tooltipwindow.h"

#include <cmath>

#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/text.h"
#include "gui/uiframe.h"
#include "gui/windowcolumn.h"
#include "gui/windowdock.h"
#include "gui/windowrow.h"
#include "gui/windowstack.h"

namespace orvo {

namespace {

GUIQuad rectQuad(float p_width, float p_height) {
  GUIQuad q;
  q.setPositions(0.0f, 0.0f, p_width, p_height);
  return q;
}

}  // namespace

TooltipWindow::TooltipWindow() : AutoWindow(nullptr) {
  clearDockingFlags();
  setSpacing(4.0f, 4.0f, 4.0f, 4.0f);
  setName("tooltip");
  frameImage = loadControlImageSRGB("tooltip.tga");
}

TooltipWindow::~TooltipWindow() = default;

void TooltipWindow::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = contentWidth;
  r_height = contentHeight;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

void TooltipWindow::drawSelf() {
  if (!frameImage) return;
  GUIQuad grown = quad;
  grown.setPositions(quad.left() - 1.0f, quad.bottom() - 1.0f, quad.right() + 1.0f, quad.top() + 1.0f);
  GUIDraw::bindProgram(&frameImage->texture(), 0);
  GUIDraw::drawNineSlice(grown, static_cast<int>(frameImage->desc().width), static_cast<int>(frameImage->desc().height),
                         true);
  GUIDraw::flush();
}

void TooltipWindow::animateSelf() {
  if (!popupFrame || transparency <= 0) return;
  transparency -= 5;
  popupFrame->setTransparency(transparency);
}

void TooltipWindow::setText(const char* p_text) {
  SmartReference<Text> text = makeReference<Text>(p_text);
  text->getTextStyle().setBoxWidth(kWrapWidth);
  label = text.get();
  add(SmartReference<Control>(text.get()));
  layout();
}

void TooltipWindow::openFrame(float p_x, float p_y) {
  if (popupFrame) UIFrame::scheduleDestroy(popupFrame);
  popupFrame = nullptr;
  if (!label) return;
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  getLayoutSize(w, h, sx, sy);
  w = std::ceil(w);
  h = std::ceil(h);

  FrameDesc desc;
  desc.x = static_cast<int32_t>(p_x);
  desc.y = static_cast<int32_t>(p_y);
  desc.width = static_cast<int32_t>(w);
  desc.height = static_cast<int32_t>(h);
  desc.hasCaption = 0;
  desc.borderX = desc.borderY = 0;
  desc.renders = 1;
  desc.platformFlag = 0;
  desc.nativeOnly = 0;
  UIFrame* frame = UIFrame::create(desc);
  if (!frame) return;
  popupFrame = frame;

  UIFrame* mainFrame = UIFrame::getMainFrame();
  const float scale = mainFrame ? mainFrame->getDpiScale() : 1.0f;
  const GUIQuad area = rectQuad(w, h);
  SmartReference<WindowDock> dock = makeReference<WindowDock>(scale);
  dock->setQuad(area);
  SmartReference<WindowColumn> column = makeReference<WindowColumn>(scale);
  column->setQuad(area);
  dock->addColumn(column, 0.0f, w);
  SmartReference<WindowRow> row = makeReference<WindowRow>(scale);
  row->setQuad(area);
  column->addRow(row);
  SmartReference<WindowStack> stack = makeReference<WindowStack>();
  stack->clearDockingFlags();
  stack->setQuad(area);
  row->addStack(stack);

  SmartReference<Control> self(this);
  removeFromParent();
  setQuad(area);
  stack->addWindow(SmartReference<Window>(this));
  if (GUIRoot* root = frame->getRoot()) root->setDock(dock);
  transparency = 100;
  frame->setTransparency(100);
  frame->setKeepActiveUnderModal(true);
}

void TooltipWindow::moveFrame(float p_x, float p_y) {
  if (!popupFrame) return;
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool maximized = false;
  popupFrame->getPlacement(x, y, w, h, maximized);
  // Placements are in work-area coordinates: the frame's screen position tells the offset.
  const int32_t offsetX = popupFrame->getWindowX() - x, offsetY = popupFrame->getWindowY() - y;
  popupFrame->setPlacement(static_cast<int32_t>(p_x) - offsetX, static_cast<int32_t>(p_y) - offsetY, w, h, false);
}

void TooltipWindow::closeFrame() {
  if (popupFrame) UIFrame::scheduleDestroy(popupFrame);
  popupFrame = nullptr;
}

}  // namespace orvo
