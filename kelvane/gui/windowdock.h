// WindowDock: a frame's docking area. It holds columns side by side with a vertical separator
// in each gap between visible columns; every column spans the dock's height and the visible
// columns tile its width. A dock with an auto column (one holding a stack flagged auto: the
// main frame) lets that column absorb size changes, collapsing whole neighbouring columns to
// 12 units when the auto column is at its minimum; a dock without one (floating frames) asks
// its frame to change size instead.
//
// Columns and separators are found by position, never by list order.
#pragma once

#include <string>
#include <vector>

#include "core/docklayout.h"
#include "gui/dockseparator.h"
#include "gui/ownedcallback.h"
#include "gui/windowcolumn.h"

namespace orvo {

class WindowDock : public Control {
 public:
  static constexpr float kCollapsedColumnWidth = 12.0f;
  enum EdgeFlags : int32_t { EDGE_LEFT = 1, EDGE_BOTTOM = 2, EDGE_RIGHT = 4, EDGE_TOP = 8 };

  explicit WindowDock(float p_scale);
  ~WindowDock() override;

  // Clips the columns to the dock; the overlay lifts the clip and draws the drop highlight.
  void drawSelf() override;
  void drawOverlay() override;
  virtual float getMinWidth(int32_t p_edgeFlags);
  virtual float getMinHeight(int32_t p_edgeFlags);

  // Takes the rectangle (at least the minimum size with an auto stack) and, with relayout,
  // lays the columns out against the previous one.
  void resize(const GUIQuad& p_quad, bool p_relayout, int32_t p_edgeFlags);
  void setScale(float p_scale);
  void attachColumn(SmartReference<WindowColumn> p_column);
  void addColumn(SmartReference<WindowColumn> p_column, float p_x, float p_width);
  void detachColumn(WindowColumn* p_column);
  void addSeparator(SmartReference<DockSeparator> p_separator);
  void removeSeparator(DockSeparator* p_separator);
  void rebuildSeparators();
  WindowColumn* autoColumn() const;
  bool hasAutoStack() const { return autoColumn() != nullptr; }
  WindowColumn* columnAt(float p_x, float p_y) const;
  WindowColumn* columnAtIndex(uint32_t p_index) const;
  uint32_t columnCount(bool p_visibleOnly) const;
  uint32_t rowCount() const;
  uint32_t stackCount() const;
  bool isWindowShown(const std::string& p_name, bool p_visibleOnly) const;
  bool allWindowsMovable() const;
  bool allWindowsFixed() const;
  bool allWindowsDockable() const;
  bool allWindowsPinned() const;
  bool anyWindowHidesOnClose() const;
  void notifyStacksHidden();
  void notifyStacksDetach();
  void notifyStacksRoot();
  void clearDropHighlights();
  void captureLayout(std::vector<ColumnLayout>& r_records) const;
  void widenColumn(WindowColumn* p_column, float p_width);
  const std::vector<SmartReference<WindowColumn>>& getColumns() const { return columns; }
  const std::vector<SmartReference<DockSeparator>>& getSeparators() const { return separators; }

  // Column operations: collapsing to 12 units and back, closing and hiding with the gap
  // closed, showing and hiding windows, separator drags and handle hovering.
  void collapseColumn(WindowColumn* p_column);
  void expandColumn(WindowColumn* p_column);
  float collapseColumnsRight(float p_x, float p_need);
  float collapseColumnsLeft(float p_x, float p_need);
  void closeGap(WindowColumn* p_column);
  void closeColumn(WindowColumn* p_column);
  void hideColumn(WindowColumn* p_column);
  bool showWindow(const std::string& p_name);
  bool hideWindow(const std::string& p_name);
  // Moves a column that lost its place back in beside its old position the way a dropped frame
  // is docked; one that finds no room goes back hidden to where it was. False then.
  bool redockColumn(WindowColumn* p_column);
  void onSeparatorDrag(DockSeparator* p_separator, float p_dx);
  void onSeparatorHandleHover(DockSeparator* p_separator, bool p_entered);
  // A column asking for a height change: the dock never asks to go below its minimum height.
  void requestHeight(float p_dy);
  // Asks the frame for a size change the columns have already been laid out for, and keeps
  // them where they are when the frame lays the dock out again.
  void requestGrowthKeepingColumns(float p_dx, float p_dy, bool p_growLeft);

  // Another frame's dock dragged over this one: hoverDrop shows where it would land (a strip at
  // an edge or separator, or a column's own highlight) and whether that is allowed; dropAt docks
  // its columns there. Points are root (frame) coordinates; false when nothing is shown or the
  // drop is refused, and a refused drop changes neither dock.
  bool hoverDrop(int32_t p_x, int32_t p_y, WindowDock* p_dragged);
  bool dropAt(int32_t p_x, int32_t p_y, WindowDock* p_dragged);
  // Dock-local point at an edge (x <= 3, x >= width - 3) or separator: new columns there.
  bool dockDragged(WindowDock* p_dragged, float p_x, float p_y);
  bool dockBesideAuto(WindowDock* p_dragged, float p_x, float p_y);
  bool dockIntoFreeDock(WindowDock* p_dragged, float p_x, float p_y);
  // Re-docks a column that took dropped windows at its place with at least its minimum width.
  void moveColumnBesideAuto(WindowColumn* p_column, float p_need);
  // p_x dock-local, p_y root space.
  void placeDropHighlight(float p_x, float p_y);
  bool fitsBesideAuto(WindowDock* p_dragged) const;
  bool autoColumnHasRoom() const;
  bool fitsInAutoColumn(int32_t p_x, int32_t p_y, WindowDock* p_dragged) const;
  // Some column has two or more rows holding a visible stack.
  bool isMultiRow() const;

  // The width of the separators between columns: the dock separator image's width as this dock
  // loaded it.
  float separatorThickness() const { return m_separatorThickness; }

  OwnedCallback<void(float, float, bool)> onResizeRequest;
  SmartReference<TextureResource> hoverValidImage, hoverInvalidImage;
  bool dropHighlightShown = false;
  bool dropHighlightValid = false;
  GUIQuad dropHighlight;
  float scale = 1.0f;
  std::vector<SmartReference<WindowColumn>> columns;
  std::vector<SmartReference<DockSeparator>> separators;

 private:
  float m_separatorThickness = 3.0f;
  float m_separatorImageHeight = 3.0f;
  void layoutAroundAutoColumn(const GUIQuad& p_previous, int32_t p_edgeFlags);
  void layoutWithoutAutoColumn(const GUIQuad& p_previous, int32_t p_edgeFlags);
  float spareWidth(const WindowColumn* p_column) const;
  float freeWidth() const;
  bool onLeftSide(const WindowColumn* p_column) const;
  void shiftRightOfAuto(WindowColumn* p_auto, float p_dx);
  void shiftBetween(float p_low, float p_high, float p_dx, const WindowColumn* p_except, bool p_lowInclusive);
  void closeGapAroundAuto(WindowColumn* p_column);
  void closeGapFree(WindowColumn* p_column);
  void applyOneStackRule();
  void dragSeparatorFree(DockSeparator* p_separator, float p_dx);
  void dragSeparatorRightOfAuto(DockSeparator* p_separator, float p_dx);
  void dragSeparatorLeftOfAuto(DockSeparator* p_separator, float p_dx);
  void toDockLocal(float& r_x, float& r_y) const;
  void dockLocalToRoot(float& r_x, float& r_y) const;
  float dropZoneUnit() const;
  void setEdgeValidity(WindowColumn* p_column, float p_x, float p_y, WindowDock* p_dragged);
  float autoStackNeed(const WindowColumn* p_column, const WindowDock* p_dragged) const;
  void takeColumnsBesideAuto(WindowDock* p_dragged, float p_x, bool p_leftSide);
  bool m_scissorPushed = false;

  // Where a column, row, stack or separator stands, and whether it is collapsed (a stack also
  // whether it is compact): the dock's controls in a fixed order (each column, then its rows
  // with their stacks and separators, then its row dividers; the dock's separators last).
  struct Placement {
    enum Kind { COLUMN, ROW, STACK, PLAIN };
    Control* control = nullptr;
    Kind kind = PLAIN;
    float left = 0.0f, bottom = 0.0f, right = 0.0f, top = 0.0f;
    bool hidden = false;
    bool collapsed = false;
    bool compact = false;  // a stack too narrow to show its windows
    float expand = 0.0f;
  };
  std::vector<Placement> placements() const;
  static bool samePlacements(const std::vector<Placement>& p_a, const std::vector<Placement>& p_b);
  // Whether a shrink from p_before to p_after collapsed something or took size from a column
  // or row that growing back would not give it again (growth goes to the auto column and rows).
  static bool squeezed(const std::vector<Placement>& p_before, const std::vector<Placement>& p_after);
  void restorePlacements(const std::vector<Placement>& p_places);
  // The layout the user had before the frame was squeezed below it, and its dock size: every
  // later resize is laid out from it, so a frame grown back gets that layout again. Dropped as
  // soon as the layout changes otherwise (m_laid is how the last resize left it).
  std::vector<Placement> m_held;
  float m_heldWidth = 0.0f, m_heldHeight = 0.0f;
  std::vector<Placement> m_laid;
};

}  // namespace orvo
