// AutoWindow: the flow-layout panel property editors are built from. Items are added in order,
// a null item ending a row; layout places the visible items left to right in rows from the top
// edge down, shares a row's free width among its stretchable items, and records the size the
// content needs so docks and scroll boxes can size the panel. A row too wide for the window
// breaks at its first stretch space after an item, so that no item is laid over another. Items are not children: layout
// makes the visible items the window's children and drops every other child.
#pragma once

#include <cstdint>
#include <vector>

#include "core/function.h"
#include "gui/window.h"

namespace orvo {

class AutoWindow : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("AWND");

  explicit AutoWindow(const char* p_title = nullptr);
  ~AutoWindow() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Stores the quad and lays the window out.
  void setQuad(const GUIQuad& p_quad) override;
  // The current width and the content height; stretches vertically always.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // sizeToContent(true, false).
  void resizeToFit() override;
  // Lays out again, then passes the request up.
  void requestLayout() override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;

  // Appends the control, or a row break for null; always true.
  bool add(SmartReference<Control> p_control);
  // A new control of kind T made from the label (none for null), appended with add; the window
  // keeps its reference.
  template <class T>
  T* addNew(const char* p_label = nullptr) {
    SmartReference<T> control(new T(p_label));
    add(SmartReference<Control>(control.get()));
    return control.get();
  }
  void addRowBreaks(unsigned p_count);
  // An invisible item taking the row's free width.
  void addStretchSpace();
  // A fixed gap of p_width.
  void addSpacer(float p_width);
  // One row: a slider captioned p_label and a number box, both bound to *p_value and sharing
  // p_onChange and the tooltip of the UI text database's key. A step not above 0 is 1.
  void addSliderField(const char* p_label, const char* p_tooltipKey, float* p_value, float p_minimum,
                      float p_maximum, float p_step, const Function<void(Control*)>& p_onChange);
  // The integer twin: a slider over the range (as floats) with the response exponent (1 when
  // not positive) and a number box, both bound to *p_value with the callback and tooltip.
  void addIntSliderField(const char* p_label, const char* p_tooltipKey, int32_t* p_value, int32_t p_minimum,
                         int32_t p_maximum, float p_exponent, const Function<void(Control*)>& p_onChange);
  // Property panels' collapsible sections: a Drawer titled p_title holding p_content, whose
  // undo label is "Modify <title> Settings" (edits inside are recorded under it), minor style
  // as asked, then a row break. With p_openFlag the drawer opens as the flag says and writes
  // its state back whenever it is toggled (callers keep one process-wide flag per kind, so a
  // kind's drawer stays open or closed across objects). p_indent is the nesting level the
  // panel lists the drawer at. Always true.
  bool addSettingsDrawer(SmartReference<AutoWindow> p_content, const char* p_title, bool* p_openFlag, bool p_minor,
                         int p_indent = 0);
  // A new empty AutoWindow added with addSettingsDrawer; null (with the warning
  // "SceneObject::placeGUIDrawer - !placeGUIDrawerContents") when none can be made.
  SmartReference<AutoWindow> addSettingsWindow(const char* p_title, bool* p_openFlag, bool p_minor, int p_indent = 0);
  // Removes every occurrence of the control from the items; true when one was removed. It
  // stays a child until the next layout.
  bool remove(const SmartReference<Control>& p_control);
  void clear();
  // For a panel whose items are bound to fields of a list about to grow, shrink or be
  // replaced: every value-bound item and colour swatch lets go of its field, so that one kept
  // alive elsewhere (the focus, an open picker) edits nothing of the list, and an item holding
  // the keyboard focus loses it. With p_commitTyped (the fields still in place) the focused
  // item first commits its typed text; without it (the list is being read anew) that text goes.
  void releaseBoundItems(bool p_commitTyped = true);
  size_t itemCount() const { return items.size(); }
  // Stored only; the next layout uses them.
  void setSpacing(float p_marginX, float p_marginY, float p_itemSpacing, float p_rowSpacing);
  void setWrapRows() { wrapRows = true; }
  void setCenterItemsVertically() { centerItemsVertically = true; }
  void setItemsEnabled(bool p_enabled);

  void layout();
  // Takes the content height (keeping the bottom-left corner), which lays out again; without
  // p_reportContentWidth the content width becomes the current width; with p_storeDefaultHeight
  // the preferred height becomes the content height. Tells the size request the rounded-up size.
  void sizeToContent(bool p_reportContentWidth, bool p_storeDefaultHeight);

  std::vector<SmartReference<Control>> items;
  float contentWidth = 0.0f;
  float contentHeight = 16.0f;
  float marginX = 6.0f;
  float marginY = 6.0f;
  float itemSpacing = 4.0f;
  float rowSpacing = 4.0f;
  bool wrapRows = false;
  bool centerItemsVertically = false;
  OwnedCallback<ContextMenu*(float, float, const Input&)> contextMenuCallback;
  // Asked before the provider above: a menu built anew at every right click, or null.
  OwnedCallback<ContextMenu*()> contextMenuBuilder;

 private:
  struct RowMeasure {
    size_t end = 0;  // the item that ended the row (a null, the wrapped item or items.size())
    float width = 0.0f;
    float height = 0.0f;
    int stretchCount = 0;
  };
  // The row from p_start, ending before p_limit at the latest.
  RowMeasure measureRow(size_t p_start, float p_width, size_t p_limit = SIZE_MAX);
};

// Takes its row's free width: width 0, stretches horizontally.
class AutoWindowStretchSpace : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SSPC");
  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override {
    r_width = 0.0f;
    r_height = 0.0f;
    r_stretchX = true;
    r_stretchY = false;
  }
};

}  // namespace orvo
