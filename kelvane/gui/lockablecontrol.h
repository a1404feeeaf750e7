// LockableControl: wraps one content control and can lay a translucent grey veil over it that
// catches the pointer (the scene window locks its content this way). The veil is a child only
// while locked, and then the last one, so it is drawn over the content and hit first.
#pragma once

#include "gui/control.h"

namespace orvo {

class Window;

class LockableControl : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("LCKC");

  LockableControl();
  ~LockableControl() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Stores the quad, then fits the veil and the content to it.
  void setQuad(const GUIQuad& p_quad) override;
  // The content's layout size, else the control's own.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // Fits the content and the veil again, then passes the request up.
  void requestLayout() override;
  // The veil shows the tooltip (while locked).
  void setTooltip(const char* p_text, bool p_literal) override;

  void setContent(SmartReference<Control> p_content);
  SmartReference<Control> getContent() const { return content; }
  void setLocked(bool p_locked);
  bool isLocked() const { return locked; }
  SmartReference<Window> getVeil() const { return lockOverlay; }

 private:
  // The child keeps its bottom-left corner and takes this control's size.
  void fit(Control* p_child);

  SmartReference<Control> content;
  SmartReference<Window> lockOverlay;
  bool locked = false;
};

}  // namespace orvo
