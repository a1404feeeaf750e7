// Outline: the tree view base (scene tree, history list, library folders, property tree).
// It holds no tree of its own: a subclass answers the thirteen tree operations below over its
// own data and describes each row with an Item record. The base lays rows out in depth-first
// pre-order, draws tree lines, rows and the visibility and lock columns, selects with the mouse
// (Ctrl toggles, Shift extends) and the arrow keys, collapses and expands, paints visibility down
// its column, reorders rows by dragging them (into, before or after a row, or appended to the
// root) and renames a selected row's label in place 0.1 s after a click on it.
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"
#include "gui/control.h"
#include "gui/ownedcallback.h"
#include "resource/textureresource.h"

namespace orvo {

class TextBox;

class Outline : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("OUTL");

  // One row as the subclass describes it. Two records denote the same item exactly when their
  // handles are equal; a null handle is no item.
  struct Item {
    const char* label = nullptr;  // not owned
    TextureResource* icon = nullptr;  // not owned
    float iconColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    void* handle = nullptr;
    uint32_t childCount = 0;
    // Shown in parentheses after the label; while drawing, children's counts are added to their
    // parent's, so a row shows the sum over its subtree.
    int16_t count = 0;
    bool selected = false;
    bool collapsed = false;
    bool locked = false;
    bool visible = false;
    bool dimmed = false;
    bool providerFlag = false;  // the scene tree's own flag
    bool noDropInto = false;    // drops land before or after this row, never into it
    bool keepParent = false;    // moves only among its current parent's children
    bool fixed = false;         // never moved by dragging

    bool empty() const { return handle == nullptr; }
  };

  enum Zone { ZONE_NONE = 0, ZONE_ROW, ZONE_EXPANDER, ZONE_LABEL, ZONE_VISIBILITY, ZONE_LOCK };
  enum DropMode : uint16_t { DROP_INTO = 0, DROP_APPEND = 1, DROP_BEFORE = 2, DROP_AFTER = 3 };

  Outline();
  ~Outline() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Stores the quad with the background repeating at one texel per unit.
  void setQuad(const GUIQuad& p_quad) override;
  // The current width and rowCount rows; stretches both ways.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // Runs the rename timer, then recounts the rows.
  void animateSelf() override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // Arrow keys move the selection (no modifier held); other keys are not handled.
  bool onKeyDown(const Input& p_input) override;
  void setFocused(bool p_focused) override;
  void setHovered(bool p_hovered) override;

  // Ctrl and Shift as the input holds them: Ctrl toggles, Shift without Ctrl extends.
  void processKeyboard(const Input& p_input);

  // The tree, answered by the subclass.
  virtual bool getRoot(Item& r_out) = 0;
  virtual bool getChild(const Item& p_parent, unsigned p_index, Item& r_out) = 0;
  // May be called with r_out being p_item.
  virtual bool getParent(const Item& p_item, Item& r_out) = 0;
  // p_index counts after the item has left its old place; -1 appends. False when refused.
  virtual bool moveItem(const Item& p_newParent, const Item& p_item, int p_index) = 0;
  virtual bool getSelected(Item& r_out, unsigned p_index) = 0;
  virtual unsigned getSelectedCount() = 0;
  virtual void select(const Item& p_item, bool p_additive, bool p_toggle) = 0;
  virtual void deselect(const Item& p_item) = 0;
  virtual void clearSelection() = 0;
  virtual void setCollapsed(const Item& p_item, bool p_collapsed) = 0;
  virtual void setLocked(const Item& p_item, bool p_locked) = 0;
  virtual void setVisible(const Item& p_item, bool p_visible) = 0;
  virtual void rename(const Item& p_item, const char* p_name) = 0;
  // What names an item for as long as it lives, for a rename to find it again however the tree
  // changed while its box was open: the handle unless the subclass has a sturdier identity (a
  // handle freed meanwhile may come back as another item's).
  virtual uint64_t itemKey(const Item& p_item) { return uint64_t(reinterpret_cast<uintptr_t>(p_item.handle)); }
  // What the keys are keys in: a rename begun in one tree (the contents of one scene) is dropped
  // when the outline shows another by the time it is committed, whose items may bear the same keys.
  virtual uint64_t itemScope() { return 0; }

  // The rename box's change callback (p_outline is the outline); subclasses call it to commit an
  // open rename before the selection changes. The name goes to the item the rename began on,
  // wherever its row is now (rows added, removed, collapsed or scrolled meanwhile); when that item
  // has left the tree, or the outline now shows another tree, the rename is dropped. A text left
  // as it began renames nothing: the item's name may have changed meanwhile (an undo), and
  // would be set back.
  static void commitRename(Control* p_box, void* p_outline);
  // Escape in the rename box: the box closes, the keys go back to the outline and nothing is
  // renamed.
  static void cancelRename(void* p_outline);
  // Adds the item to the selection, then fills every displayed row between the first and the
  // last selected one.
  void selectRange(const Item& p_item);
  // The zone under a root-space point; optionally the item, the fraction down the row (0 at its
  // top edge), the label's x and the displayed row index.
  Zone pickRow(float p_x, float p_y, Item* r_item = nullptr, float* r_fraction = nullptr, float* r_labelX = nullptr,
               int* r_row = nullptr);
  // Walks the displayed rows top first the way drawing does, children's counts summed into
  // their parents', and hands each row and its depth to the visitor (tools and checks read what
  // the rows show through it).
  void visitRows(const Function<void(const Item&, int)>& p_visitor);

  bool isRenaming() const;
  float getRowHeight() const { return rowHeight; }
  int getRowCount() const { return rowCount; }

  OwnedCallback<void(float, float)> dragCallback;
  OwnedCallback<void(float, float)> releaseCallback;
  float renameTimer = -1.0f;

  SmartReference<TextureResource> backgroundImage;
  SmartReference<TextureResource> verticalImage;
  SmartReference<TextureResource> horizontalImage;
  SmartReference<TextureResource> groupOpenImage;
  SmartReference<TextureResource> groupClosedImage;
  SmartReference<TextureResource> highlightImage;
  SmartReference<TextureResource> highlightEmptyImage;
  SmartReference<TextureResource> highlightHoverImage;
  SmartReference<TextureResource> separatorImage;
  SmartReference<TextureResource> columnImage;
  SmartReference<TextureResource> visibilityImage;
  SmartReference<TextureResource> visibilityHiddenImage;
  SmartReference<TextureResource> lockImage;
  SmartReference<TextureResource> unlockImage;

  float rowHeight = 8.0f;
  float indent = 16.0f;
  int rowCount = 0;
  bool toggleModifier = false;
  bool rangeModifier = false;
  bool renameEnabled = true;
  bool lockColumn = true;
  bool visibilityColumn = true;
  bool hideRoot = false;
  bool focusJustGained = false;
  bool pressPending = false;
  bool relayoutOnRowCountChange = true;
  bool visibilityPaintValue = true;
  float pressX = 0.0f, pressY = 0.0f;
  uint16_t dropMode = DROP_INTO;
  bool pressConsumed = false;
  Item dropTarget;
  SmartReference<TextBox> renameBox;
  std::string renameText;
  uint64_t renameKey = 0;    // itemKey of the item being renamed
  uint64_t renameScope = 0;  // itemScope when the rename began
  std::string renameStart;   // the label the rename began with
  int hoverRow = -1;

 protected:
  enum Pass { PASS_LINES = 0, PASS_ROWS, PASS_COLUMNS, PASS_SILENT, PASS_VISIT };

  // Draws the item's displayed subtree for one pass (y is the row's bottom edge); returns its
  // height. Children's counts are added to p_item's.
  float drawRow(Item& p_item, float p_x, float p_y, float p_parentY, Pass p_pass, bool p_skipSelf, int p_depth = 0);
  // A press or its first drag frame as a click; true when the press may drag rows.
  bool click(float p_x, float p_y, bool p_dragging);
  void extendSelection(const Item& p_root);
  int countRows(const Item& p_item);
  // The n-th displayed item in pre-order (the root is number 0, shown or not).
  bool findRow(int p_n, Item& r_out, float& r_labelX);
  // The item whose itemKey is p_key, anywhere in the tree (collapsed subtrees too).
  bool findItemByKey(uint64_t p_key, Item& r_out);
  bool previousItem(const Item& p_item, Item& r_out);
  bool nextItem(const Item& p_item, Item& r_out);
  void runDrop();

 private:
  void drawImage(TextureResource* p_image, const GUIQuad& p_quad);
  void drawRowSelf(Item& p_item, float p_x, float p_y, float p_subtreeHeight);
  void drawColumns(const Item& p_item, float p_y);
  // Visits the item and then every row shown below it, in display order (collapsed items' children
  // are passed over); stops as soon as the visitor answers false.
  void walkShownRows(const Item& p_root, const Function<bool(const Item&)>& p_visit);
  // The displayed row number of the item with this handle (the root is number 0, shown or not);
  // -1 when it is not displayed (inside a collapsed item).
  int rowNumberOf(const void* p_handle);
  // Scrolls the scroll box holding the outline so that the first selected row is in view.
  void revealSelectedRow();
  void pickDropTarget(float p_x, float p_y);
  int childIndex(const Item& p_parent, const Item& p_item);
  bool isLastChild(const Item& p_item);

  float m_bandMin = 0.0f, m_bandMax = 0.0f;
  bool m_revealSelection = false;  // an arrow key moved the selection: bring it into view
  const Function<void(const Item&, int)>* m_visitor = nullptr;
};

}  // namespace orvo
