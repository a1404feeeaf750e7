// WindowRow: one horizontal band of a window column holding stacks side by side with vertical
// separators between them, keeping them filling the row's width on every resize (stacks that
// no longer fit at their minimum widths are squeezed to 100 units and turn compact), on
// separator drags and when a stack's width is released. It also keeps the row's collapsed
// state, its drop indicator and its layout record.
//
// Stacks and separators lie in row-local space; neighbours are found by position, never by
// list order.
#pragma once

#include <string>
#include <vector>

#include "core/docklayout.h"
#include "gui/dockseparator.h"
#include "gui/ownedcallback.h"
#include "gui/windowstack.h"

namespace orvo {

class WindowRow : public Control {
 public:
  static constexpr float kSqueezeWidth = 100.0f;

  explicit WindowRow(float p_scale);
  ~WindowRow() override;

  // Stores the rectangle and lays the stacks out against the previous one.
  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;
  void drawOverlay() override;
  // The largest minimum height of the visible stacks (0 without).
  virtual float getMinHeight();

  void addStack(SmartReference<WindowStack> p_stack);
  void removeStack(WindowStack* p_stack);
  void addSeparator(SmartReference<DockSeparator> p_separator);
  void removeSeparator(DockSeparator* p_separator);
  // A separator between each pair of neighbouring visible stacks, from the one at (0, 0).
  void buildSeparators();

  uint32_t countStacks(bool p_visibleOnly) const;
  WindowStack* stackAt(float p_x, float p_y) const;
  DockSeparator* separatorAt(float p_x, float p_y) const;
  WindowStack* firstStack() const { return stacks.empty() ? nullptr : stacks.front().get(); }
  float getMinWidth() const;
  // The width the column counts for the row: its minimum width with an auto stack, else 100
  // per visible stack, plus the separators.
  float requiredWidth() const;
  bool hasAutoStack() const;
  bool isCollapsed() const { return collapsed; }
  float getExpandH() const { return expandH; }
  void setExpandH(float p_height) { expandH = p_height; }
  void setScale(float p_scale) { scale = p_scale; }
  bool hasWindow(const std::string& p_name, bool p_visibleOnly) const;
  bool allWindowsMovable() const;
  bool allWindowsFixed() const;
  bool allWindowsDockable() const;
  bool allWindowsPinned() const;
  bool anyWindowHidesOnClose() const;
  const std::vector<SmartReference<WindowStack>>& getStacks() const { return stacks; }
  const std::vector<SmartReference<DockSeparator>>& getSeparators() const { return separators; }

  bool showWindow(const std::string& p_name);
  bool hideWindow(const std::string& p_name);
  void notifyStacksHidden();
  void notifyStacksDetach();
  void notifyStacksRoot();
  // Collapses the stacks to their headers (the row's rectangle is not changed).
  void collapseStacks();
  void expandStacks();
  void refreshUndockButtons();
  void hideUndockButtons();
  void clearDropHover();
  // Hands a stack's width (and one separator) to its neighbours before it is hidden or removed.
  void releaseStackSpace(WindowStack* p_stack);
  // A hidden stack becoming visible is inserted again near its former place, the row making
  // room for it; redockStack takes a stack out and inserts it again at its place at its minimum
  // size. A stack that cannot be placed goes back where it was (or into a floating frame).
  void reinsertStack(WindowStack* p_stack);
  void redockStack(WindowStack* p_stack);
  // A dragged row (its stacks laid out from x = 0) over this row: hoverDrop shows a stack's tab
  // highlight or a separator's indicator; canInsertAt says whether stacks may go in at the
  // point; dropOn takes them (beside the stacks with p_tryInsert, as tabs with p_tryMerge).
  // Points in root (frame) space; insertRow's in row space.
  bool hoverDrop(int32_t p_x, int32_t p_y, WindowRow* p_source, bool p_allowTabs, bool p_tabsValid, float p_spareHeight);
  bool canInsertAt(int32_t p_x, int32_t p_y, float p_neededWidth, bool p_force);
  bool dropOn(int32_t p_x, int32_t p_y, WindowRow* p_source, bool p_tryInsert, bool p_tryMerge, float p_spareHeight);
  bool insertRow(WindowRow* p_source, float p_x, float p_y);
  // The visible stacks from left to right.
  std::vector<WindowStack*> visibleStacksInOrder() const;
  // Takes the stack out of the row into a floating frame at the cursor (its left edge there with
  // p_cursorAtLeftEdge, else its right edge); with p_dragAlong the frame follows the mouse under
  // the held button. The only stack of a frame does not float.
  void floatStack(WindowStack* p_stack, bool p_dragAlong, bool p_cursorAtLeftEdge);
  void captureLayout(RowLayout& r_record) const;
  void onSeparatorDragged(DockSeparator* p_separator, float p_dx);

  // The width of the separators between stacks: the dock separator image's width as this row
  // loaded it.
  float separatorWidth() const { return m_separatorWidth; }

  OwnedCallback<void(bool)> onEmptied;
  OwnedCallback<void()> onCollapseRequest;
  OwnedCallback<void()> onExpandRequest;
  float expandH = 0.0f;
  bool collapsed = false;
  SmartReference<TextureResource> backgroundImage, hoverValidImage, hoverInvalidImage;
  bool dropHover = false;
  bool dropValid = false;
  GUIQuad dropQuad;
  float scale = 1.0f;
  std::vector<SmartReference<WindowStack>> stacks;
  std::vector<SmartReference<DockSeparator>> separators;

 private:
  float m_separatorWidth = 3.0f;
  WindowStack* visibleStackContaining(float p_x, float p_y) const;
  bool parentHasAutoStack() const;
  void shiftRightOf(float p_left, float p_dx, const WindowStack* p_except, bool p_visibleOnly);
  DockSeparator* separatorHit(float p_x, float p_y) const;
};

// Moves or resizes a control by writing its quad through setQuad.
void setControlRect(Control* p_control, float p_left, float p_bottom, float p_right, float p_top);
// Sets only the left and right edges of a control; moves it sideways by p_dx.
void setControlX(Control* p_control, float p_left, float p_right);
void moveControlX(Control* p_control, float p_dx);

}  // namespace orvo
