/*
 * Builds, lays out and draws the two caption strips and turns mouse input on them into frame
 * moves. Each setQuad stores the strip in quad, which drawing and the main strip's press test read
 * later, so layout has to come first. The main strip looks its frame up through
 * UIFrame::getMainFrame at each use and accepts null, while the floating strip keeps the pointer
 * it was given. A move runs as beginMove on press, updateMove on drag and endMove on release, with
 * its state held in UIFrame.
 */
#include "gui/titlebar.h"
#include "gui/skinimagesize.h"

#include <algorithm>

#include "gui/editorservices.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/uiframe.h"
#include "cpr/mat.h"

namespace orvo {

namespace {


SmartReference<Button> imageButton(SmartReference<TextureResource> p_image, bool p_fixedSize) {
  SmartReference<Button> button(new Button(nullptr));
  button->setIcon(std::move(p_image));
  button->setEnabled(true);
  button->setCompact(p_fixedSize);
  return button;
}

// The root-space rectangle of a quad given in p_parent's space, as a scissor.
GUIRect scissorOf(const Control* p_parent, float p_x0, float p_y0, float p_x1, float p_y1) {
  // Only the corner goes through toRoot; the size is taken over unchanged. Negative values become
  // 0 before the casts, since converting a negative float to uint32_t is undefined, and a right
  // edge left of the left one gives width 0.
  float x = p_x0, y = p_y0;
  if (p_parent) Control::toRoot(p_parent, x, y);
  const float w = std::max(0.0f, p_x1 - p_x0), h = std::max(0.0f, p_y1 - p_y0);
  return GUIRect{static_cast<uint32_t>(std::max(0.0f, x)), static_cast<uint32_t>(std::max(0.0f, y)),
                 static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

}  // namespace

TitleBar::TitleBar(SmartReference<Control> p_menuBar)
    : menuBar(std::move(p_menuBar)),
      background(loadControlImageSRGB("menubar.tga")),
      icon(loadControlImageClamped("menukelvaneicon.tga")),
      maximizeImage(loadControlImageSRGB("menubarmaximize.tga")),
      restoreImage(loadControlImageSRGB("menubarrestore.tga")) {
  if (menuBar) addChild(SmartReference<Control>(menuBar.get()));
  buttons = new AutoWindow();
  buttons->setDrawFrame(false);
  buttons->setBackgroundImage(SmartReference<TextureResource>(background));
  buttons->setSpacing(0.0f, buttons->marginY, 4.0f, 4.0f);
  addChild(SmartReference<Control>(buttons.get()));
  SmartReference<Button> minimize = imageButton(loadControlImageClamped("menubarminimize.tga"), true);
  // The callbacks capture nothing and look the main frame up when clicked, so they hold no pointer
  // that could go stale.
  minimize->clickCallback = [](Button*) {
    if (UIFrame* main = UIFrame::getMainFrame()) main->minimize();
  };
  maximizeButton = imageButton(maximizeImage, true);
  maximizeButton->clickCallback = [](Button*) {
    if (UIFrame* main = UIFrame::getMainFrame()) main->toggleMaximized();
  };
  SmartReference<Button> close = imageButton(loadControlImageClamped("menubarclose.tga"), true);
  close->clickCallback = [](Button*) { quitEditor(); };
  buttons->add(SmartReference<Control>(minimize.get()));
  buttons->add(SmartReference<Control>(maximizeButton.get()));
  buttons->add(SmartReference<Control>(close.get()));
  buttons->layout();
  lastPressTime = 0.0;
  textStyle.setColor(0.3f, 0.3f, 0.3f, 1.0f);
}

TitleBar::~TitleBar() {
  // Walking the panel's items also reaches the minimise and close buttons, which no member holds.
  // The buttons are reference-counted and may outlive the bar.
  for (const SmartReference<Control>& item : buttons->items)
    if (Button* b = dynamic_cast<Button*>(item.get())) b->clickCallback = nullptr;
}

void TitleBar::setQuad(const GUIQuad& p_quad) {
  UIFrame* main = UIFrame::getMainFrame();
  // The icon is chosen at layout, not in the click callback, so it also follows a maximise or
  // restore that came from elsewhere.
  maximizeButton->setIcon(main && main->isMaximized() ? restoreImage : maximizeImage);
  const float W = p_quad.width(), H = p_quad.height();
  const float backgroundHeight = imageHeight(background.get());
  // Leaves room for the icon, drawn at half size. With a 32 x 32 icon and a 24-unit skin this is
  // 16 + 24 - 16 + 2 = 26; drawSelf ends the icon at 23.
  const float x0 = imageWidth(icon.get()) * 0.5f + backgroundHeight - imageHeight(icon.get()) * 0.5f + 2.0f;
  float w = 0.0f, h = backgroundHeight;
  if (menuBar) {
    bool sx = false, sy = false;
    menuBar->getLayoutSize(w, h, sx, sy);
    menuBar->setQuad(GUIQuad::rect(x0, 0.0f, x0 + w, h));
  }
  // The strip is in the parent's space with y upwards, so H = 600 and h = 24 give 576 to 600. The
  // menu bar and button panel are placed in the strip's own space, starting at 0.
  quad = GUIQuad::rect(0.0f, H - h, W, H);
  buttons->setQuad(GUIQuad::rect(W - kButtonPanelWidth, 0.0f, W, h));
}

void TitleBar::drawSelf() {
  GUIDraw::drawSkin(background.get(), quad);
  const int backgroundHeight = static_cast<int>(imageHeight(background.get()));
  if (icon) {
    const int iconHeight = static_cast<int>(imageHeight(icon.get()));
    // Integer division keeps the margin whole: a 24-unit skin and a 32-pixel icon give (24 - 16) /
    // 2 = 4, so the icon starts 7 units in and 4 up.
    const int e = (backgroundHeight - iconHeight / 2) / 2;
    const float x = quad.left() + static_cast<float>(e + 3), y = quad.bottom() + static_cast<float>(e);
    GUIQuad q = GUIQuad::rect(x, y, x + imageWidth(icon.get()) * 0.5f, y + imageHeight(icon.get()) * 0.5f);
    q.setColour(0.6f, 0.6f, 0.6f, 0.6f);
    GUIDraw::bindProgram(&icon->texture(), 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  if (text.empty()) return;
  // The children's quads are relative to the strip, hence the added quad.left(). In an 800-unit
  // strip the panel starts at 702, so the title is clipped at 692 and cannot run over the buttons.
  const float left = quad.left() + (menuBar ? menuBar->getQuad().right() : 0.0f) + 5.0f;
  const float right = quad.left() + buttons->getQuad().left() - 10.0f;
  GUIDraw::pushScissor(scissorOf(parent, left, quad.bottom(), right, quad.top()), true);
  cpr::Mat::push();
  cpr::Mat::translate2D(left, quad.bottom() + (quad.height() - textStyle.size) * 0.5f);
  drawFormattedText(textStyle, "|   %s", text.c_str());
  cpr::Mat::pop();
  GUIDraw::popScissor();
}

void TitleBar::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  const double now = p_input.pressTime(p_button);
  UIFrame* main = UIFrame::getMainFrame();
  if (p_button != LEFT) {
    lastPressTime = now;
    return;
  }
  // A double press also stores its time below, so presses at 10.0, 10.2 and 10.4 toggle at 10.2
  // and again at 10.4.
  if (now - lastPressTime < kDoubleClickSeconds) {
    if (main) main->toggleMaximized();
  } else {
    float x = p_x, y = p_y;
    // The point arrives in root space, but quad is in the parent's, so it is converted before the
    // two are compared. With the top at 600 and a border of 6, y = 596 is 4 below the edge and
    // counts as resizing.
    toParentLocal(x, y);
    const float border = main ? static_cast<float>(main->getBorderY()) : 0.0f;
    // The frame's top resize zone: the platform frame's edge resize takes the press.
    if (quad.top() - y < border) {
      lastPressTime = now;
      return;
    }
    if (main) main->beginMove();
  }
  lastPressTime = now;
}

void TitleBar::onMouseUp(MouseButton, float, float, const Input&) {
  UIFrame* main = UIFrame::getMainFrame();
  if (main && !main->isResizing()) main->endMove();
}

// updateMove ignores drags that no beginMove started, such as one from the resize zone, and
// restores a maximised frame before moving it.
void TitleBar::onMouseDrag(MouseButton, float, float, float, float, const Input&) {
  UIFrame* main = UIFrame::getMainFrame();
  if (main && !main->isResizing()) main->updateMove();
}

UIFrameBar::UIFrameBar(UIFrame* p_frame)
    : frame(p_frame), background(loadControlImageSRGB("framebar.tga")) {
  // Gives the strip its height before the first layout; barHeight reads background, which the
  // initialiser list has already set.
  quad = GUIQuad::rect(0.0f, 0.0f, 0.0f, barHeight());
  buttons = new AutoWindow();
  buttons->setDrawFrame(false);
  buttons->setBackgroundImage(loadControlImageSRGB("framebarcontrol.tga"));
  buttons->setSpacing(0.0f, buttons->marginY, 4.0f, 4.0f);
  addChild(SmartReference<Control>(buttons.get()));
  buttons->addStretchSpace();
  closeImage = loadControlImageClamped("framebarclose.tga");
  closeButton = imageButton(closeImage, false);
  closeButton->clickCallback = [this](Button*) { UIFrame::handleClose(frame); };
  buttons->add(SmartReference<Control>(closeButton.get()));
  buttons->layout();
}

// The callback captures this, so a button still referenced elsewhere must not be able to call it
// once the bar is gone.
UIFrameBar::~UIFrameBar() { closeButton->clickCallback = nullptr; }

float UIFrameBar::barHeight() const {
  // The strip is as high as its skin (18 units); without the skin the same height.
  return background ? imageHeight(background.get()) : kDefaultHeight;
}

// Without the image the button panel gets no width and the title may run to the strip's right
// edge.
float UIFrameBar::closeWidth() const { return closeImage ? imageWidth(closeImage.get()) : 0.0f; }

void UIFrameBar::setQuad(const GUIQuad& p_quad) {
  const float W = p_quad.width(), H = p_quad.height(), b = barHeight();
  quad = GUIQuad::rect(0.0f, H - b, W, H);
  buttons->setQuad(GUIQuad::rect(W - closeWidth(), 0.0f, W, b));
}

void UIFrameBar::getLayoutSize(float& r_width, float&, bool&, bool&) {
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  closeButton->getLayoutSize(w, h, sx, sy);
  r_width = measureTextWidth(textStyle, text.c_str()) + w;
}

void UIFrameBar::drawSelf() {
  GUIDraw::drawSkin(background.get(), quad);
  GUIDraw::pushScissor(scissorOf(parent, quad.left(), quad.bottom(), quad.right() - closeWidth(), quad.top()), true);
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left() + 4.0f, quad.bottom() + 1.0f);
  drawFormattedText(textStyle, "%s", text.c_str());
  cpr::Mat::pop();
  GUIDraw::popScissor();
}

void UIFrameBar::onMouseDown(MouseButton p_button, float, float, const Input&) {
  if (p_button == LEFT && frame) frame->beginMove();
}

// endMove drops the frame at the cursor without checking that a move began, so the isMoving test
// keeps an unrelated release from docking it.
void UIFrameBar::onMouseUp(MouseButton, float, float, const Input&) {
  if (frame && frame->isMoving()) frame->endMove();
}

void UIFrameBar::onMouseDrag(MouseButton, float, float, float, float, const Input&) {
  if (frame && frame->isMoving()) frame->updateMove();
}

}  // namespace orvo
