// Discloseable: a framed panel with an arrow button, a header control beside the arrow and a
// content control below it that slides open and shut over 0.1 s (collapsible sections of the
// brush editor). The content is a child only while any of it shows.
//
// DoubleClickText: a text box that looks and acts like a label until it is clicked twice within
// 0.333 s, and only then edits in place: a single click tells firstClickCallback (a list row
// selects itself), a double click edits the text with all of it selected.
#pragma once

#include <string>

#include "core/function.h"
#include "gui/ownedcallback.h"
#include "gui/textbox.h"
#include "gui/togglebutton.h"
#include "resource/textureresource.h"

namespace orvo {

class Discloseable : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("DISC");

  Discloseable();
  ~Discloseable() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Stores the quad; lays out when the size changed.
  void setQuad(const GUIQuad& p_quad) override;
  // The header's width; max(header height, 18) + 5, plus the shown part of the content.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // Slides openAmount toward the target; the panel and its parents lay out again as it moves.
  void animateSelf() override;
  void drawSelf() override;
  bool getClipRect(GUIRect& r_rect) override;

  void setHeader(SmartReference<Control> p_header);
  void setContent(SmartReference<Control> p_content);
  SmartReference<Control> getHeader() const { return header; }
  SmartReference<Control> getContent() const { return content; }
  // Lays out and tells toggleCallback when the state changes.
  void setOpen(bool p_open);
  bool isOpen() const { return open; }
  float getOpenAmount() const { return openAmount; }
  ToggleButton* getArrow() const { return arrow.get(); }
  void layout();

  Function<void()> toggleCallback;
  bool animate = true;

 private:
  void onArrowToggled();

  float openAmount = 0.0f;
  bool open = false;
  SmartReference<Control> header;
  SmartReference<Control> content;
  SmartReference<ToggleButton> arrow;
  SmartReference<TextureResource> frameSkin;
};

class DoubleClickText : public TextBox {
 public:
  static constexpr uint32_t kTypeCode = controlCode("DCTX");
  static constexpr float kDoubleClickWindow = 0.333f;

  DoubleClickText();
  ~DoubleClickText() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // The double-click window counts down while not editing.
  void animateSelf() override;
  // Editing: the text box with its frame; otherwise only the text, like a label.
  void drawSelf() override;
  bool capturesKeyboard() override { return focused; }
  // Only an edit keeps the shortcuts: a first click focuses the text as a label, and the
  // windows' keys (the main menu's among them) must still reach them.
  bool capturesShortcuts() override { return focused; }
  // A left release while not editing tells releaseCallback.
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  // While editing a press never drags a parent; otherwise the row holding the text may drag.
  bool isDragSource(float, float) override { return focused; }
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  // The double-click rule: a first click only starts the window and tells firstClickCallback,
  // a second one within it starts editing; losing the focus ends the edit.
  void setFocused(bool p_focused) override;
  // An edit that a menu ended when it took the keys stays ended; a label stays a label.
  void restoreFocus() override {}
  void setHovered(bool p_hovered) override;

  bool isEditing() const { return focused; }
  // Carries on the edit of r_from, which is going away (its row was rebuilt), with its text,
  // caret and selection: this box takes the keyboard focus and edits, and r_from lets go of its
  // value first, so that losing the focus writes nothing through it. Text not changed from what
  // r_from's value shows is not carried: this box shows its own value, which may be newer.
  void takeOverEdit(DoubleClickText& r_from);
  // Ends an edit, the focus going to p_focus (may be null): changed text is written as losing
  // the focus writes it; text not changed writes nothing (its value may have changed meanwhile
  // under the box, and would be set back).
  void finishEdit(SmartReference<Control> p_focus);

  Function<void()> firstClickCallback;
  Function<void()> releaseCallback;
  Function<void()> editEndCallback;
  OwnedCallback<ContextMenu*()> contextMenuProvider;
  std::string value;

 private:
  // The text differs from what the bound value shows.
  bool isTextEdited();
  // The box is bound to its own string holding its text: losing the focus writes nothing.
  void releaseValue();

  float clickTimer = 0.0f;
  // When the click that opened the window happened (currentPressTime): the second click is
  // timed against it, so that a slow pass between two quick clicks splits no double click and
  // two slow clicks taken in quick passes make none.
  double firstClickTime = -1.0e9;
  bool cursorPushed = false;
};

}  // namespace orvo
