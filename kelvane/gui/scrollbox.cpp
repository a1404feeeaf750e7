/*
 * Scrolls one child control inside a clipped area, and lets a bar between two stacked controls
 * trade height between them. Local y grows upward: scrollOffset 0 lines the content's top up with
 * the box's top, and a larger offset pushes it higher. Wheel, held buttons, gutter clicks and
 * thumb drags all end in scrollBy, which clamps the offset and moves the content; layout calls it
 * with 0 just for that clamp. A press on a button or the thumb only records state, which
 * animateSelf or onMouseDrag acts on until the release.
 */
#include "gui/scrollbox.h"

#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "gui/autowindow.h"
#include "gui/cliprect.h"
#include "gui/desktop.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"

namespace orvo {

namespace {

constexpr float kButtonScrollSpeed = 500.0f;  // units per second while a button is held
constexpr float kWheelFactor = 4.0f;
constexpr int kCursorResizeVertical = 5;

// A null image counts as 0 wide, so without a gutter image the content gets the box's full width.
float imageWidth(const SmartReference<TextureResource>& p_image) {
  return p_image ? static_cast<float>(p_image->desc().width) : 0.0f;
}

float imageHeight(const SmartReference<TextureResource>& p_image) {
  return p_image ? static_cast<float>(p_image->desc().height) : 0.0f;
}

// Draws nothing for a null image. The flush ends the batch before the next call binds another
// texture.
void drawImage(const SmartReference<TextureResource>& p_image, const GUIQuad& p_quad, bool p_nineSlice,
               bool p_centre) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  if (p_nineSlice) {
    GUIDraw::drawNineSlice(p_quad, static_cast<int>(p_image->desc().width), static_cast<int>(p_image->desc().height),
                           p_centre);
  } else {
    GUIDraw::addQuad(p_quad);
  }
  GUIDraw::flush();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ScrollBox

ScrollBox::ScrollBox() {
  frameImage = loadControlImageSRGB("scrollframe.tga");
  gutterImage = loadControlImageSRGB("scrollgutter.tga");
  thumbImage = loadControlImageSRGB("scrollbar.tga");
  thumbDraggedImage = thumbImage;
  upImage = loadControlImageClamped("scrollbuttonup.tga");
  upPressedImage = loadControlImageClamped("scrollbuttonuppressed.tga");
  downImage = loadControlImageClamped("scrollbuttondown.tga");
  downPressedImage = loadControlImageClamped("scrollbuttondownpressed.tga");
  setStretch(true, true);
}

ScrollBox::~ScrollBox() { content = nullptr; }

float ScrollBox::gutterWidth() const { return imageWidth(gutterImage); }
float ScrollBox::upHeight() const { return imageHeight(upImage); }
float ScrollBox::downHeight() const { return imageHeight(downImage); }

// Setting the control already held changes nothing, so it is not removed and added again. The
// scroll offset is kept, and the next layout clamps it to the new content.
void ScrollBox::setContent(SmartReference<Control> p_content) {
  if (p_content.get() == content.get()) return;
  if (content) removeChild(SmartReference<Control>(content.get()));
  content = std::move(p_content);
  if (content) addChild(SmartReference<Control>(content.get()));
}

void ScrollBox::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  layoutContent();
}

// The width is set before the size is asked for, since a content's height can depend on its width.
// Resizing keeps the bottom edge, which leaves the top misplaced until the closing scrollBy(0)
// lines it up. In a box 200 high, content asking for 120 gets 200 and cannot scroll, while content
// asking for 400 can scroll by 200.
void ScrollBox::layoutContent() {
  if (!content) return;
  GUIQuad q = content->getQuad();
  q.setPositions(q.left(), q.bottom(), q.left() + quad.width() - gutterWidth(), q.top());
  content->setQuad(q);
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  content->getLayoutSize(w, h, sx, sy);
  const float used = std::max(h, quad.height());
  q = content->getQuad();
  q.setPositions(q.left(), q.bottom(), q.right(), q.bottom() + used);
  content->setQuad(q);
  scrollBy(0.0f);
}

// layoutContent clamps the offset, and the request passed up may lay the box out again, so the
// earlier offset is put back last and clamped against the size that results.
void ScrollBox::requestLayout() {
  const float remembered = scrollOffset;
  layoutContent();
  Control::requestLayout();
  setScrollOffset(remembered);
}

void ScrollBox::scrollBy(float p_delta) {
  scrollOffset -= p_delta;
  const float height = quad.height();
  const float contentH = content ? content->getQuad().height() : 0.0f;
  const float overflow = contentH - height;
  // The test for a negative overflow comes first because std::clamp is undefined when its upper
  // bound lies below its lower one.
  scrollOffset = overflow < 0.0f ? 0.0f : std::clamp(scrollOffset, 0.0f, overflow);
  if (!content) return;
  GUIQuad& q = content->getQuad();
  // Only the drawn position is rounded; scrollOffset keeps its fraction, so small steps add up
  // over frames. An offset of 10.4 places the top 10 units above the box's top.
  const float top = overflow < 0.0f ? height : height + std::floor(scrollOffset);
  q.translate(-q.left(), top - q.top());
}

void ScrollBox::setScrollOffset(float p_offset) {
  scrollOffset = p_offset;
  scrollBy(0.0f);
}

// The content's height is never less than the largest offset, so one step of that size reaches the
// end from any position and the clamp stops it there.
void ScrollBox::scrollToTop() {
  if (content) scrollBy(content->getQuad().height());
}

void ScrollBox::scrollToBottom() {
  if (content) scrollBy(-content->getQuad().height());
}

// The thumb's share of the track equals the visible share of the content, but never less than its
// image's height. With a box of 200, content of 400 and buttons of 16, the track is 168 and the
// thumb 84; its position is 84 at offset 0 and 0 at offset 200, since it is measured from the
// track's lower end.
bool ScrollBox::thumbRect(float& r_position, float& r_size) const {
  if (!content) return false;
  const float height = quad.height();
  const float contentH = content->getQuad().height();
  // Passing this test also means the content is taller than the box, so the division by their
  // difference below cannot be by zero.
  if (contentH <= 0.0f || height / contentH >= 1.0f) return false;
  const float track = height - upHeight() - downHeight();
  r_size = std::max(imageHeight(thumbImage), std::floor(track * height / contentH));
  r_position = std::floor((1.0f - scrollOffset / (contentH - height)) * (track - r_size));
  return true;
}

void ScrollBox::animateSelf() {
  // Scaling by the frame time keeps the speed independent of the frame rate: a frame of 0.02 s
  // moves the content 10 units.
  if (scrollSpeed != 0.0f) scrollBy(scrollSpeed * kButtonScrollSpeed * guiFrameTime());
}

void ScrollBox::drawSelf() {
  const float width = quad.width(), height = quad.height();
  const float gx = width - gutterWidth(), upH = upHeight(), downH = downHeight();
  cpr::Mat::push();
  // From here the coordinates are relative to the box's lower left corner, the same space
  // thumbRect and onMouseDown use.
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  drawImage(gutterImage, GUIQuad::rect(gx, downH, width, height - upH), true, true);
  drawImage(scrollSpeed < 0.0f ? downPressedImage : downImage, GUIQuad::rect(gx, 0.0f, width, downH), false, false);
  drawImage(scrollSpeed > 0.0f ? upPressedImage : upImage, GUIQuad::rect(gx, height - upH, width, height), false,
            false);
  drawImage(frameImage, GUIQuad::rect(0.0f, 0.0f, gx, height), true, false);
  float position = 0.0f, size = 0.0f;
  if (thumbRect(position, size))
    drawImage(thumbDragging ? thumbDraggedImage : thumbImage,
              GUIQuad::rect(gx, downH + position, width, downH + position + size), true, true);
  cpr::Mat::pop();
}

bool ScrollBox::getClipRect(GUIRect& r_rect) {
  r_rect = insetClipRect(*this, 1.0f, gutterWidth());
  return true;
}

void ScrollBox::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button != LEFT) return;
  float x = p_x, y = p_y;
  toLocal(this, x, y);
  const float height = quad.height();
  if (x <= quad.width() - gutterWidth()) return;
  if (y < downHeight()) {
    scrollSpeed = -1.0f;
    return;
  }
  if (y > height - upHeight()) {
    scrollSpeed = 1.0f;
    return;
  }
  float position = 0.0f, size = 0.0f;
  // When everything fits there is no thumb, and a click in the gutter between the buttons does
  // nothing.
  if (!thumbRect(position, size)) return;
  const float t0 = downHeight() + position;
  if (y >= t0 && y <= t0 + size) {
    thumbDragging = true;
  } else if (y < t0) {
    scrollBy(-height);
  } else {
    scrollBy(height);
  }
}

void ScrollBox::onMouseUp(MouseButton p_button, float, float, const Input&) {
  if (p_button != LEFT) return;
  scrollSpeed = 0.0f;
  thumbDragging = false;
}

// Scales pointer travel to content travel. The thumb can move by the track minus its own size:
// with 84 units of travel and 200 of overflow, dragging up by 42 scrolls 100 toward the top. A
// true result from thumbRect also guarantees that content is not null below.
void ScrollBox::onMouseDrag(MouseButton, float, float, float, float p_dy, const Input&) {
  float position = 0.0f, size = 0.0f;
  if (!thumbDragging || !thumbRect(position, size)) return;
  const float height = quad.height();
  const float track = height - downHeight() - upHeight() - size;
  // A thumb held at its minimum size can fill the whole track, leaving no travel to divide by.
  if (track <= 0.0f) return;
  scrollBy(p_dy / track * (content->getQuad().height() - height));
}

void ScrollBox::onLeaveTree() {
  scrollSpeed = 0.0f;
  thumbDragging = false;
}

bool ScrollBox::onMouseWheel(float p_delta, const Input&) {
  scrollBy(kWheelFactor * p_delta);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Separator

Separator::Separator() {
  skin = loadControlImageSRGB("separator.tga");
  // Width 0 is enough because getLayoutSize asks for horizontal stretch; the skin's height sets
  // the bar's thickness.
  quad.setRect(0.0f, 0.0f, 0.0f, imageHeight(skin));
}

Separator::~Separator() {
  // A bar destroyed while hovered must still undo its own push, or the resize cursor would stay on
  // the stack.
  if (cursorPushed) popCursor();
  neighbours[0] = neighbours[1] = nullptr;
}

void Separator::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = quad.width();
  r_height = quad.height();
  r_stretchX = true;
  r_stretchY = stretchY;
}

void Separator::drawSelf() {
  drawImage(skin, GUIQuad::rect(quad.left(), quad.bottom(), quad.right(), quad.bottom() + imageHeight(skin)), true,
            true);
}

void Separator::onMouseDrag(MouseButton p_button, float, float, float, float p_dy, const Input&) {
  if (p_button == LEFT) dragBy(p_dy);
}

void Separator::setHovered(bool p_hovered) {
  const bool was = hovered;
  hovered = p_hovered;
  if (!neighbours[0] && !neighbours[1]) return;
  if (p_hovered && !was && !cursorPushed) {
    // Keeps the result of the push, so that a pop follows only a push that succeeded.
    cursorPushed = pushCursor(kCursorResizeVertical);
  } else if (!p_hovered && cursorPushed) {
    popCursor();
    cursorPushed = false;
  }
}

void Separator::attach(SmartReference<Control> p_above, SmartReference<Control> p_below, float p_minSize) {
  neighbours[0] = std::move(p_above);
  neighbours[1] = std::move(p_below);
  minSize = p_minSize;
}

// A positive step takes height from the upper control, a negative one from the lower. With a
// minimum of 50 and a lower control of 80, a drag of -40 is cut to -30. A missing neighbour sets
// no limit.
void Separator::dragBy(float p_dy) {
  float a = std::floor(p_dy);
  if (a < 0.0f) {
    if (neighbours[1] && minSize > neighbours[1]->getQuad().height() + a) a = minSize - neighbours[1]->getQuad().height();
  } else if (neighbours[0] && minSize > neighbours[0]->getQuad().height() - a) {
    // This can turn the step negative: with a minimum of 50, an upper control of 40 gives -10, so
    // it grows back to 50 and the lower one pays.
    a = neighbours[0]->getQuad().height() - minSize;
  }
  // A neighbour already under the minimum (a window made that small) is brought back to it at the
  // other's cost only as far as the other has room: with both short nothing moves, where the
  // other one was pushed under the minimum, down to a negative height.
  if (neighbours[0]) a = std::min(a, std::max(0.0f, neighbours[0]->getQuad().height() - minSize));
  if (neighbours[1]) a = std::max(a, -std::max(0.0f, neighbours[1]->getQuad().height() - minSize));
  if (a == 0.0f) return;
  for (int i = 0; i < 2; ++i) {
    if (!neighbours[i]) continue;
    GUIQuad q = neighbours[i]->getQuad();
    // Only the heights matter here, as both quads keep their bottom edge; the layout call below
    // then arranges the controls.
    q.setPositions(q.left(), q.bottom(), q.right(), q.top() + (i == 0 ? -a : a));
    neighbours[i]->setQuad(q);
  }
  if (layoutWindow) layoutWindow->layout();
}

}  // namespace orvo
