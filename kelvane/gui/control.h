// Control: the node of the GUI tree and the base of every GUI element (windows, panels,
// buttons, labels, the dock and its columns, rows and stacks, viewports).
//
// Geometry: a control's quad lies in its parent's space; its children's quads lie in its own
// local space, whose origin is the control's bottom-left corner. Root space has its origin at
// the bottom-left corner of the frame's client area, y up, in GUI units. Input handlers get
// root-space points and convert them with toLocal / toParentLocal; hitTest and findControlAt
// take points in the parent's space of the control they are called on.
//
// Parents hold children through counted references; the parent pointer is plain. Tree walks
// hold a reference on the child they visit, so a handler may remove that child (or itself)
// during the walk. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/eventdispatch.h"
#include "core/smartreference.h"
#include "gui/guiquad.h"
#include "gui/ownedcallback.h"
#include "gui/tooltipdatabase.h"
#include "resource/textstyle.h"

namespace orvo {

class ContextMenu;
class Event;
class Input;

class Control;

// The reference-counted base of what a drag carries; drop targets tell kinds apart by their
// run-time type (gui/dragpayload.h holds the kinds' headers and the drag operations). It owns
// the picture the drag window shows under the pointer and the two callbacks the drop reports
// its outcome through.
class DragPayload : public SmartReferenceObject {
 public:
  DragPayload();
  ~DragPayload() override;

  // A snapshot of the controls (nulls skipped), each on a near-black backing, rendered at the
  // main frame's scale into a texture that an image box shows as the preview; nothing for a
  // count of 0.
  void renderPreview(Control* const* p_controls, uint32_t p_count);

  // Shown under the pointer while dragging; may be empty.
  SmartReference<Control> preview;
  // The drag window shows the preview with transparency 100 - previewOpacity x 100 percent.
  float previewOpacity = 0.7f;
  // Run once when a frame's controls took the drop, respectively refused it.
  OwnedCallback<void()> droppedCallback;
  OwnedCallback<void()> refusedCallback;
};

// Four-character kind code, first character in the most significant byte.
constexpr uint32_t controlCode(const char (&p_text)[5]) {
  return (uint32_t(uint8_t(p_text[0])) << 24) | (uint32_t(uint8_t(p_text[1])) << 16) |
         (uint32_t(uint8_t(p_text[2])) << 8) | uint32_t(uint8_t(p_text[3]));
}

class Control : public SmartReferenceObject {
 public:
  enum MouseButton : int32_t { LEFT = 0, MIDDLE = 1, RIGHT = 2 };
  static constexpr uint32_t kTypeCode = controlCode("CTRL");

  Control();
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual uint32_t typeCode() const { return kTypeCode; }
  // Places the control in its parent's space; containers lay their children out here.
  virtual void setQuad(const GUIQuad& p_quad);
  // The size the control asks for in a layout: by default its current size and stretch flags.
  virtual void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY);
  // Takes the layout size, keeping the bottom-left corner.
  virtual void resizeToFit();
  // A descendant's size changed: forwarded up to the root.
  virtual void requestLayout();
  virtual void setEnabled(bool p_enabled) { enabled = p_enabled; }
  virtual void setHidden(bool p_hidden) { hidden = p_hidden; }
  virtual void setHitTestable(bool p_hitTestable) { hitTestable = p_hitTestable; }
  // A null text is ignored.
  virtual void setText(const char* p_text);
  virtual void setUndoLabel(const char* p_label);
  virtual SmartReference<TooltipString> getTooltip() { return tooltip; }
  // Literal text, or a key of the UI text database (an unknown key leaves no tooltip).
  virtual void setTooltip(const char* p_text, bool p_literal);
  // False for a null child or one already in the list.
  virtual bool addChild(SmartReference<Control>&& p_child);
  // False for a control that is not a child; the order of the others is kept.
  virtual bool removeChild(SmartReference<Control>&& p_child);
  virtual void removeAllChildren();
  // Takes p_item out of p_list, one of this control's own lists of children, and then out of the
  // children; the list's handle keeps it alive until both are done. False when it is not listed.
  template <class T>
  bool removeListedChild(std::vector<SmartReference<T>>& p_list, T* p_item) {
    for (auto it = p_list.begin(); it != p_list.end(); ++it) {
      if (it->get() != p_item) continue;
      SmartReference<T> keep = *it;
      p_list.erase(it);
      removeChild(SmartReference<Control>(keep.get()));
      return true;
    }
    return false;
  }
  virtual void animateSelf() {}
  virtual void drawSelf() {}
  virtual void drawOverlay() {}
  // True when the children are drawn clipped to the rectangle (root space, GUI units).
  virtual bool getClipRect(GUIRect& /*r_rect*/) { return false; }
  // Point in the parent's space; all four edges inclusive.
  virtual bool hitTest(float p_x, float p_y);
  virtual bool acceptsTabFocus() { return false; }
  virtual bool capturesShortcuts() { return false; }
  virtual bool takesHeldButton() { return false; }
  virtual void onDragStart() {}
  virtual void onMouseDown(MouseButton /*p_button*/, float /*p_x*/, float /*p_y*/, const Input& /*p_input*/) {}
  virtual void onMouseUp(MouseButton /*p_button*/, float /*p_x*/, float /*p_y*/, const Input& /*p_input*/) {}
  virtual void onMouseDrag(MouseButton /*p_button*/, float /*p_x*/, float /*p_y*/, float /*p_dx*/, float /*p_dy*/,
                           const Input& /*p_input*/) {}
  virtual void onMouseMove(float /*p_x*/, float /*p_y*/, float /*p_dx*/, float /*p_dy*/, const Input& /*p_input*/) {}
  virtual bool onKeyDown(const Input& /*p_input*/) { return false; }
  virtual void onTextInput(const char* /*p_text*/) {}
  virtual bool onMouseWheel(float /*p_delta*/, const Input& /*p_input*/) { return false; }
  // Every pass, the active frame's controls read the keyboard snapshot here (held modifiers,
  // shortcuts); a control answering wantsKeyboard false is skipped with its subtree, and while
  // the focused control captures the keyboard only its subtree is asked.
  virtual void processKeyboard(const Input& /*p_input*/) {}
  virtual bool wantsKeyboard() { return true; }
  virtual bool capturesKeyboard() { return false; }
  virtual void handleShortcut(const Input& /*p_input*/) {}
  virtual bool acceptsShortcuts() { return true; }
  virtual void handleEvent(Event* /*p_event*/) {}
  virtual bool isDragSource(float /*p_x*/, float /*p_y*/) { return false; }
  virtual SmartReference<DragPayload> createDragPayload(float /*p_x*/, float /*p_y*/) { return nullptr; }
  virtual bool acceptsDrop(float /*p_x*/, float /*p_y*/, SmartReference<DragPayload> /*p_payload*/) { return false; }
  virtual bool drop(float /*p_x*/, float /*p_y*/, SmartReference<DragPayload> /*p_payload*/) { return false; }
  virtual void onDragOver(float /*p_x*/, float /*p_y*/, SmartReference<DragPayload> /*p_payload*/) {}
  virtual void onDragLeave(float /*p_x*/, float /*p_y*/, SmartReference<DragPayload> /*p_payload*/) {}
  // The caller takes its own reference on the menu.
  virtual ContextMenu* getContextMenu(float /*p_x*/, float /*p_y*/, const Input& /*p_input*/) { return nullptr; }
  virtual void setFocused(bool p_focused) { focused = p_focused; }
  // The keys come back after a pop-up (a menu) held them for a while: the control goes on as it
  // was (a text box keeps its text, caret and selection), with none of a fresh focus's effects.
  virtual void restoreFocus() { focused = true; }
  // The control or one of its ancestors was taken out of its parent: ends what needs the tree,
  // such as a drag's cursor lock. Called on the control, then on its descendants.
  virtual void onLeaveTree() {}
  virtual void setHovered(bool p_hovered) { hovered = p_hovered; }

  // printf-style setText / setUndoLabel; a text that cannot be formatted logs
  // "cannot format string" and leaves the text unchanged.
  void setTextFormatted(const char* p_format, ...) __attribute__((format(printf, 2, 3)));
  void setUndoLabelFormatted(const char* p_format, ...) __attribute__((format(printf, 2, 3)));
  // Names the pending history step with the nearest undo label of this control or its
  // ancestors, unless a name is already pending.
  void recordUndoLabel();

  const char* getText() const { return text.c_str(); }
  const std::string& getUndoLabel() const { return undoLabel; }
  // The UI text database key of the last setTooltip by key; empty for literal tooltips.
  const std::string& getTooltipKey() const { return tooltipKey; }
  TextStyle& getTextStyle() { return textStyle; }
  GUIQuad& getQuad() { return quad; }
  const GUIQuad& getQuad() const { return quad; }
  bool isEnabled() const { return enabled; }
  bool isHidden() const { return hidden; }
  bool isHitTestable() const { return hitTestable; }
  void setHitLayer(int32_t p_layer) { hitLayer = p_layer; }
  int32_t getHitLayer() const { return hitLayer; }
  void setStretch(bool p_x, bool p_y) {
    stretchX = p_x;
    stretchY = p_y;
  }

  uint32_t childCount() const { return static_cast<uint32_t>(children.size()); }
  SmartReference<Control> getChild(uint32_t p_index) const {
    return p_index < children.size() ? children[p_index] : nullptr;
  }
  const std::vector<SmartReference<Control>>& getChildren() const { return children; }
  SmartReference<Control> getParent() const { return SmartReference<Control>(parent); }
  Control* parentControl() const { return parent; }
  bool removeFromParent();
  bool hasFocus(bool p_deep) const;
  bool isHovered(bool p_deep) const;

  // Local space of c to root space, and back.
  static void toRoot(const Control* p_control, float& r_x, float& r_y);
  static void toLocal(const Control* p_control, float& r_x, float& r_y);
  // Root space to the space this control's own quad is in.
  void toParentLocal(float& r_x, float& r_y) const;

  // Tree walks.
  static void drawTree(Control* p_control);
  // Mode 0: ordinary controls by nested rectangles; 1: pop-up controls (hit layer 1)
  // anywhere; 2: mode 1, else mode 0. The point is in the control's parent space.
  static SmartReference<Control> findControlAt(Control* p_control, float p_x, float p_y, int p_mode);
  static void animateTree(Control* p_control);
  // processKeyboard on the control and, depth first, on the descendants that want it.
  static void processKeyboardTree(Control* p_control, const Input& p_input);
  static void broadcastShortcut(Control* p_control, const Input& p_input);
  static void broadcastEvent(Control* p_control, Event* p_event);
  // onLeaveTree on the control and, depth first, on its descendants.
  static void notifyLeaveTree(Control* p_control);

  // How edits through a value control count as scene changes: 0 none while dragging, 1
  // dragging advances the change count, 2 committed steps do not advance it.
  uint8_t sceneChangeMode = 0;

 protected:
  // Takes every child out without telling it, for a container about to place its children
  // again; notifyUnplaced then tells those of them that were not added back.
  std::vector<SmartReference<Control>> takeChildren();
  void notifyUnplaced(const std::vector<SmartReference<Control>>& p_taken);

  Control* parent = nullptr;
  bool focused = false;
  bool hovered = false;
  bool stretchX = false;
  bool stretchY = false;
  bool enabled = true;
  bool hidden = false;
  bool hitTestable = true;
  int32_t hitLayer = 0;
  GUIQuad quad;
  std::string text;
  std::string undoLabel;
  std::vector<SmartReference<Control>> children;
  TextStyle textStyle;
  SmartReference<TooltipString> tooltip;
  std::string tooltipKey;
};

// Hands the program's posted events to a window's control tree (the window's own handleEvent,
// then its descendants').
class ControlEventReceiver : public EventReceiver {
 public:
  explicit ControlEventReceiver(Control* p_root) : m_root(p_root) {}
  void handleEvent(Event& p_event) override;

 private:
  SmartReference<Control> m_root;
};

}  // namespace orvo
