// ScrollBox: shows one content control through a vertical window. The content is as wide as
// the box minus the scroll gutter on the right and as tall as it asks to be (at least the
// box's height); the box clips it, moves it up and down, and draws a scroll bar with an up
// button, a down button and a draggable thumb. The held buttons scroll 500 units per second,
// a gutter click one page, the wheel 4 units per delivered wheel unit.
//
// Separator: a thin horizontal bar between two stacked controls of an auto-layout window;
// dragging it trades height between the control above and the one below, never shrinking
// either below a minimum, and lays the window out again.
#pragma once

#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class AutoWindow;

class ScrollBox : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SBOX");

  ScrollBox();
  ~ScrollBox() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Stores the quad and lays the content out.
  void setQuad(const GUIQuad& p_quad) override;
  // Lays the content out again keeping the scroll position as far as the new size allows,
  // and passes the request up.
  void requestLayout() override;
  void animateSelf() override;
  void drawSelf() override;
  // The content area inside the frame, without the gutter.
  bool getClipRect(GUIRect& r_rect) override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // Always handled.
  bool onMouseWheel(float p_delta, const Input& p_input) override;
  // A box taken out of the tree lets go of a held button or thumb: it gets no release.
  void onLeaveTree() override;

  // Positive delta scrolls toward the top of the content; the offset is clamped and the
  // content moved.
  virtual void scrollBy(float p_delta);
  virtual void setScrollOffset(float p_offset);

  // The old content stops being a child; the new one is laid out at the next setQuad or
  // requestLayout.
  void setContent(SmartReference<Control> p_content);
  SmartReference<Control> getContent() const { return content; }
  void scrollToTop();
  void scrollToBottom();
  float getScrollOffset() const { return scrollOffset; }
  // The thumb's position above the down button and its size; false when everything fits.
  bool thumbRect(float& r_position, float& r_size) const;
  // Width of the gutter on the right (the gutter image's width).
  float gutterWidth() const;

 protected:
  void layoutContent();
  float upHeight() const;
  float downHeight() const;

  SmartReference<Control> content;
  float scrollSpeed = 0.0f;  // -1 down button held, +1 up button held
  float scrollOffset = 0.0f;
  bool thumbDragging = false;
  SmartReference<TextureResource> frameImage;
  SmartReference<TextureResource> gutterImage;
  SmartReference<TextureResource> thumbImage;
  SmartReference<TextureResource> thumbDraggedImage;
  SmartReference<TextureResource> upImage;
  SmartReference<TextureResource> upPressedImage;
  SmartReference<TextureResource> downImage;
  SmartReference<TextureResource> downPressedImage;
};

class Separator : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SEPA");

  Separator();
  ~Separator() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Its rectangle's size; stretches horizontally always.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // Shows the vertical-resize cursor while hovered, once attached.
  void setHovered(bool p_hovered) override;

  void attach(SmartReference<Control> p_above, SmartReference<Control> p_below, float p_minSize);
  void setLayoutWindow(AutoWindow* p_window) { layoutWindow = p_window; }
  float minimumSize() const { return minSize; }
  // Moves floor(dy) of height from the control above to the one below (dy < 0: the pointer
  // moved down, the lower one shrinks), stopping either at the minimum.
  void dragBy(float p_dy);

 private:
  SmartReference<TextureResource> skin;
  SmartReference<Control> neighbours[2];
  float minSize = 0.0f;
  AutoWindow* layoutWindow = nullptr;
  bool cursorPushed = false;
};

}  // namespace orvo
