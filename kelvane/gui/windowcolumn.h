// WindowColumn: one vertical column of a window dock. It holds rows stacked bottom to top with
// a horizontal divider in each gap between visible rows, keeps them tiled over its height on
// every placement (with or without the dock's auto stack), lets the user drag the dividers,
// collapses and expands itself and its rows, draws its background where no row covers it and
// answers the dock's size and content queries.
//
// Rows and dividers lie in column-local space and are found by position; list order is
// insertion order. A collapsed row is 28 units high, a collapsed column 12 units wide.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gui/button.h"
#include "core/docklayout.h"
#include "gui/dockseparator.h"
#include "gui/ownedcallback.h"
#include "gui/windowrow.h"

namespace orvo {

class WindowDock;

class WindowColumn : public Control {
 public:
  static constexpr float kCollapsedRowHeight = 28.0f;

  // The column's collapse arrow, shown beside a hovered separator handle; it goes away as soon
  // as the pointer leaves it.
  class CollapseButton : public Button {
   public:
    CollapseButton();
    ~CollapseButton() override;
    void drawSelf() override;
    void setHovered(bool p_hovered) override;
    SmartReference<TextureResource> backgroundImage;
  };

  explicit WindowColumn(float p_scale);
  ~WindowColumn() override;

  // Stores the rectangle and tiles the rows over it.
  void setQuad(const GUIQuad& p_quad) override;
  // Takes the collapse button away once asked to and no longer hovered.
  void animateSelf() override;
  void drawSelf() override;
  void drawOverlay() override;

  void setScale(float p_scale);
  void addRow(SmartReference<WindowRow> p_row);
  void removeRow(WindowRow* p_row);
  void addRowDivider(SmartReference<DockSeparator> p_divider);
  void removeRowDivider(DockSeparator* p_divider);
  // Dividers for a freshly filled column, walking up from the row at (0, 0).
  void rebuildRowDividers();
  WindowRow* rowAt(float p_x, float p_y) const;
  DockSeparator* rowDividerAt(float p_x, float p_y) const;
  // The lowest visible row holding a visible stack.
  WindowRow* bottomRow() const;
  WindowRow* firstAutoRow() const;
  bool hasAutoStack() const { return firstAutoRow() != nullptr; }
  uint32_t rowCount(bool p_visibleOnly) const;
  uint32_t stackCount(bool p_visibleOnly) const;
  float getMinWidth() const;
  float getAutoMinWidth() const;
  float getMinHeight();
  float getMinHeightWithAuto();
  void captureLayout(ColumnLayout& r_record) const;
  bool isWindowShown(const std::string& p_name, bool p_visibleOnly) const;
  bool allWindowsFixed() const;
  bool allWindowsMovable() const;
  bool allWindowsDockable() const;
  bool allWindowsPinned() const;
  bool anyWindowHidesOnClose() const;
  void notifyStacksHidden();
  void notifyStacksDetach();
  void notifyStacksRoot();
  void refreshUndockButtons();
  void hideUndockButtons();
  void clearDropHighlights();
  Control* guiRoot();
  bool isCollapsed() const { return collapsed; }
  float getExpandWidth() const { return expandW; }
  void setExpandWidth(float p_width) { expandW = p_width; }
  const std::vector<SmartReference<WindowRow>>& getRows() const { return rows; }
  const std::vector<SmartReference<DockSeparator>>& getRowDividers() const { return rowDividers; }

  // Collapsing and expanding the column (the dock sets its width) and its rows.
  void collapse(bool p_toLeft);
  void expand();
  void showCollapseButton(bool p_atRight);
  void hideCollapseButtonLater() { collapseButtonHidePending = true; }
  bool isCollapseButtonShown() const { return collapseButton->parentControl() == this; }
  bool isCollapseButtonAtRight() const;
  void collapseRow(WindowRow* p_row);
  void expandRow(WindowRow* p_row);
  void onRowEmptied(WindowRow* p_row, bool p_dragging);
  void closeRowGap(WindowRow* p_row);
  // Takes a row that is becoming visible out and inserts it again near its old place (at its
  // remembered height when it was collapsed); a row that finds no room goes back hidden to
  // where it was. False then.
  bool reinsertRow(WindowRow* p_row, bool p_wasCollapsed);
  void fillFreeHeight();
  bool showWindow(const std::string& p_name);
  bool hideWindow(const std::string& p_name);
  void onRowDividerDrag(DockSeparator* p_divider, float p_dy);

  // A dragged dock over the column (root-space points). hoverDrop shows the column's or a row's
  // highlight with the validity the dock passes (p_valid) and the column's own tests; dropAt
  // takes the content as new rows (bottom, top, divider zones) or into a row. p_noAuto: the
  // dock has no auto stack (a floating frame that grows for new rows).
  bool hoverDrop(int32_t p_x, int32_t p_y, WindowDock* p_dragged, bool p_valid, bool p_noAuto);
  bool dropAt(int32_t p_x, int32_t p_y, WindowDock* p_dragged, bool p_noAuto);
  bool dropBesideAutoRow(int32_t p_x, int32_t p_y, WindowDock* p_dragged);
  // Rows of the dragged dock inserted at column-local height p_y; the column keeps its height
  // (insertDock) or asks its frame to grow (insertDockGrowing).
  bool insertDock(WindowDock* p_dragged, float p_x, float p_y);
  bool insertDockGrowing(WindowDock* p_dragged, float p_x, float p_y);
  bool canTakeNewRow(WindowDock* p_dragged);
  float freeHeight();
  bool isOverAutoRow(int32_t p_x, int32_t p_y) const;
  float rowHeightAt(int32_t p_x, int32_t p_y) const;
  GUIQuad& edgeHighlight(GUIQuad& r_out, float p_x, float p_y) const;
  bool rowAcceptsDockAt(int32_t p_x, int32_t p_y, WindowDock* p_dragged);
  // Takes the row out and inserts it again at its place with its minimum height.
  void refitRow(WindowRow* p_row, bool p_noAuto);

  // The dock separator image's size as this column loaded it: the divider between rows and the
  // gap between stacked columns.
  float rowDividerThickness() const { return m_rowDividerThickness; }
  float stackGapWidth() const { return m_stackGapWidth; }

  OwnedCallback<void()> onClose;
  OwnedCallback<void()> onCollapse;
  OwnedCallback<void()> onExpand;
  OwnedCallback<void()> onHide;
  OwnedCallback<void(float, float)> onGrow;
  bool collapsed = false;
  float expandW = 0.0f;
  SmartReference<TextureResource> backgroundImage, rowDividerImage, hoverValidImage, hoverInvalidImage;
  bool dropHighlightShown = false;
  bool dropHighlightValid = false;
  GUIQuad dropHighlight;
  SmartReference<TextureResource> expandRightImage, expandLeftImage;
  float scale = 1.0f;
  SmartReference<CollapseButton> collapseButton;
  bool collapseButtonHidePending = false;
  SmartReference<Button> expandButton;
  std::vector<SmartReference<WindowRow>> rows;
  std::vector<SmartReference<DockSeparator>> rowDividers;

 private:
  WindowDock* dock() const;
  bool dockHasAutoStack() const;
  WindowRow* rowAbove(const WindowRow* p_row) const;
  WindowRow* rowBelow(const WindowRow* p_row) const;
  void layoutHeight(float p_dH);
  void shrinkWithAuto(float p_u);
  void moveRowsAndDividersAbove(float p_bottom, float p_dy, const Control* p_except, bool p_dividersInclusive);
  void collapseRowDownwards(WindowRow* p_row, float p_m);
  void closeRowGapAroundAuto(WindowRow* p_row);
  void closeRowGapFree(WindowRow* p_row);
  // The rows' and dividers' places and states, to put the column back as it was when a row
  // taken out for re-insertion finds no room.
  struct Places {
    struct Row {
      SmartReference<WindowRow> row;
      GUIQuad rect;
      bool collapsed = false;
      float expandH = 0.0f;
      bool hidden = false;
    };
    std::vector<Row> rows;
    std::vector<std::pair<SmartReference<DockSeparator>, GUIQuad>> dividers;
  };
  Places capturePlaces() const;
  void restorePlaces(const Places& p_places);
  // A temporary dock of one column holding only p_row, placed at the origin p_height high: the
  // form in which the insertion routines take rows.
  SmartReference<WindowDock> wrapRow(WindowRow* p_row, float p_height) const;
  DockSeparator* dividerWithBottom(float p_y) const;
  DockSeparator* dividerWithTop(float p_y) const;
  void toColumnLocal(float& r_x, float& r_y) const;
  float zoneBand() const;
  float m_stackGapWidth = 3.0f;
  float m_rowDividerThickness = 3.0f;
  float lowestRowBottom(bool& r_allCollapsed) const;
  bool inFourthZone(float p_lx, float p_ly, float& r_lowest) const;
  WindowRow* mergeDraggedColumns(WindowDock* p_dragged, float p_height);
  void moveRowsAndDividersBetween(float p_low, float p_high, float p_dy, const Control* p_except);
  bool planRoomForRows(const std::vector<WindowRow*>& p_order, size_t p_at, float p_d, float p_lowest,
                       bool p_mayCollapse, std::vector<float>& r_heights, std::vector<bool>& r_collapseNow,
                       float& r_surplus);
};

}  // namespace orvo
