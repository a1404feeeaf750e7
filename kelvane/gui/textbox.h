// TextBox: the single-line text entry. It shows its bound value as text and, when editing ends,
// parses the text back through the tracker's converter, so the same control edits floats, ints
// and strings. It edits the control's own text with a caret and a selection, scrolls to keep
// the caret in view, repeats held editing keys on the GUI clock, offers Cut, Copy and Paste on
// its context menu and with Ctrl+X, Ctrl+C, Ctrl+V, selects all with Ctrl+A, and has a
// password mode.
//
// Caret and anchor are byte offsets into the UTF-8 text and always sit on the start of a code
// point: moving, deleting and key repeats step over whole characters, so no edit leaves half
// of one.
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"
#include "gui/input.h"
#include "gui/ownedcallback.h"
#include "gui/valuetracker.h"
#include "resource/textureresource.h"

namespace orvo {

class TextBox : public ValueTracker {
 public:
  static constexpr uint32_t kTypeCode = controlCode("TBOX");
  static constexpr float kDoubleClickTime = 0.33f;
  static constexpr float kRepeatDelay = 0.4f;
  static constexpr float kRepeatInterval = 0.03f;

  explicit TextBox(const char* p_text = nullptr);
  ~TextBox() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override;
  void drawSelf() override;
  bool acceptsTabFocus() override { return !onTab; }
  // While the box has the keyboard focus, other controls' shortcuts do not fire.
  bool capturesShortcuts() override { return true; }
  bool isDragSource(float, float) override { return enabled; }
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton, float, float, const Input&) override {}
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  bool onKeyDown(const Input& p_input) override;
  void onTextInput(const char* p_text) override;
  // Starts and stops the key repeats and notes whether Shift extends the selection.
  void handleShortcut(const Input& p_input) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  void setFocused(bool p_focused) override;
  // Back from a menu: the text, caret and selection stay as they were.
  void restoreFocus() override {
    focused = true;
    blinkPhase = 0.0f;
  }
  void setHovered(bool p_hovered) override;
  // The text of the bound value (numbers shortened); caret and anchor at the end.
  void refreshFromValue() override;
  // Replaces the text; the caret and the selection are kept where they still fall in it.
  void setText(const char* p_text) override;
  bool isFocused() const { return focused; }
  // Reads the text through the getter and writes edits through the setter (either may be empty).
  void bindStringLambda(const Function<std::string()>& p_get, const Function<void(std::string)>& p_set) {
    trackStringLambda(p_get, p_set);
  }

  // Parses the text into the value: a changed value names the undo step, runs onChange and
  // shows the value's text; a text that does not parse, or that acceptsText refuses, is replaced
  // by the value's text.
  void commit();
  // The caret position nearest to local x.
  uint32_t charIndexAt(float p_x);
  void deleteSelection();
  void deleteBackward();
  void deleteForward();
  void selectAll();
  // Clamped to the text and moved back to the start of the character it falls in.
  void setCaret(uint32_t p_index, bool p_extend);
  uint32_t getCaret() const { return caret; }
  uint32_t getAnchor() const { return anchor; }
  float getScroll() const { return scroll; }
  // The selected bytes (empty without a selection).
  std::string selectedText() const;
  // What the box shows: the text, or one "*" per character in password mode.
  std::string shownText() const;

  void setFixedWidth(float p_width) { fixedWidth = p_width; }
  void setCompactWidth() { compactWidth = true; }
  void setPassword() { password = true; }
  void setNoFrame() { noFrame = true; }
  void clearSelectAllOnFocus() { selectAllOnFocus = false; }
  bool isPassword() const { return password; }

  // When set, a commit of a text it refuses changes nothing and shows the value's text again.
  Function<bool(const std::string&)> acceptsText;
  Function<void(Control*)> onCancel;
  Function<void(Control*)> onChange;
  Function<void(Control*)> onEnter;
  Function<void(Control*)> onTab;
  Function<void(Control*)> onUp;
  Function<void(Control*)> onDown;
  Function<void(Control*)> onEdit;
  // Owners add rows to the box's context menu.
  OwnedCallback<void(ContextMenu*)> contextMenuExtender;
  SmartReference<TextureResource> frameImage;
  SmartReference<TextureResource> selectionImage;

 private:
  enum RepeatKey { REPEAT_DELETE = 0, REPEAT_BACKSPACE = 1, REPEAT_LEFT = 2, REPEAT_RIGHT = 3 };

  void insertAtCaret(const std::string& p_text);
  void moveCaret(uint32_t p_index);
  void copySelection(bool p_cut);
  void pasteClipboard();
  // Local x from a root-space point.
  float localX(float p_x, float p_y) const;

  // The text refreshFromValue last showed; a commit of that same text writes nothing back.
  std::string valueText;
  uint32_t caret = 0;
  uint32_t anchor = 0;
  float scroll = 0.0f;
  float blinkPhase = 0.0f;
  float doubleClickTimer = -1.0f;
  double doubleClickStart = -1.0e9;  // when the press that opened the window happened (Input::pressTime)
  float repeatTimers[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  float fixedWidth = 0.0f;
  bool extending = false;
  bool compactWidth = false;
  bool password = false;
  bool selectAllOnFocus = true;
  // The box had a parent when it took the keys. Without one when it gives them up, it was taken
  // out with its window (closed, replaced by a workspace) and is kept only by the focus: what
  // it is bound to may have gone with that window, so it commits nothing.
  bool focusedInTree = false;

 protected:
  bool noFrame = false;
};

}  // namespace orvo
