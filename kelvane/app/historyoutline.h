// HistoryOutline: the flat list of the history window, one row per undo step of a history, the
// current step selected and the steps redo would bring back dimmed. Selecting a row asks its
// owner to move the history there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/function.h"
#include "gui/outline.h"

namespace orvo {

class History;
class HistoryExtra;

class HistoryOutline : public Outline {
 public:
  struct Row {
    std::string label;
    int32_t bytes = 0;
    float seconds = 0.0f;
    int32_t index = 0;
  };

  HistoryOutline();
  ~HistoryOutline() override;

  void setRowsFromHistory(const History& p_history);
  void setRowsFromExtra(const HistoryExtra& p_extra);
  const std::vector<Row>& getRows() const { return rows; }
  int32_t getCurrentIndex() const { return currentIndex; }

  bool getRoot(Item& r_out) override;
  bool getChild(const Item& p_parent, unsigned p_index, Item& r_out) override;
  bool getParent(const Item& p_item, Item& r_out) override;
  bool moveItem(const Item&, const Item&, int) override { return false; }
  bool getSelected(Item& r_out, unsigned p_index) override;
  unsigned getSelectedCount() override { return 1; }
  // Row n becomes current and the owner steps the history to it; a row past the list (a click
  // that raced a refresh) does nothing.
  void select(const Item& p_item, bool p_additive, bool p_toggle) override;
  void deselect(const Item&) override {}
  void clearSelection() override {}
  void setCollapsed(const Item&, bool) override {}
  void setLocked(const Item&, bool) override {}
  void setVisible(const Item&, bool) override {}
  void rename(const Item&, const char*) override {}

  // Row n chosen, with the current index before the choice.
  Function<void(int32_t p_row)> rowChosen;

 private:
  void fill(unsigned p_index, Item& r_out);

  std::vector<Row> rows;
  int32_t currentIndex = 0;
  // Handles: the root is this outline, row i is the address of rowHandles[i].
  std::vector<char> rowHandles;
};

}  // namespace orvo
