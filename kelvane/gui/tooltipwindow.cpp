/*
 * Builds the tooltip panel, opens a frame around it and fades that frame in. setText has to run
 * before openFrame, which needs the label and takes the frame's size from the finished layout.
 * Closing only queues the frame, so popupFrame is cleared at once and nothing here touches a frame
 * about to be deleted.
 */
#include "gui/tooltipwindow.h"

#include <cmath>

#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/popupdock.h"
#include "gui/text.h"
#include "gui/uiframe.h"
#include "gui/windowdock.h"

namespace orvo {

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
  // From 100 the fade takes 20 ticks.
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
  // Rounded up because the casts below truncate: content 120.3 wide gets a frame of 121, not 120.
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
  desc.passesPointer = 1;
  UIFrame* frame = UIFrame::create(desc);
  if (!frame) return;
  popupFrame = frame;

  // Holds the window while its dock is built and attached.
  SmartReference<Control> self(this);
  SmartReference<WindowDock> dock = buildPopupDock(this, w, h);
  if (GUIRoot* root = frame->getRoot()) root->setDock(dock);
  transparency = 100;
  frame->setTransparency(100);
  // Under a modal frame, updateFrames updates only that frame and those marked here, so a tooltip
  // inside a dialog would otherwise get no updates.
  frame->setKeepActiveUnderModal(true);
}

void TooltipWindow::moveFrame(float p_x, float p_y, const Control* p_anchor) { moveFrameTo(popupFrame, p_x, p_y, p_anchor); }

void TooltipWindow::closeFrame() {
  if (popupFrame) UIFrame::scheduleDestroy(popupFrame);
  popupFrame = nullptr;
}

}  // namespace orvo
