/*
 * Copies a history's entries into rows and serves them to Outline as a tree of two levels: a
 * hidden root, which is this object, and the rows as its children. A row is identified by the
 * address of its byte in rowHandles, whose content is never used. Choosing a row sets currentIndex
 * and calls rowChosen; the rows themselves change only through the two setRows functions, so the
 * owner must call one again after the history changes.
 */
#include "app/historyoutline.h"

#include "scene/history.h"
#include "scene/historyextra.h"

namespace orvo {

namespace {

void fillRows(const std::vector<HistoryEntry>& p_entries, std::vector<HistoryOutline::Row>& r_rows) {
  r_rows.clear();
  for (size_t i = 0; i < p_entries.size(); ++i) {
    HistoryOutline::Row row;
    row.label = p_entries[i].name + (p_entries[i].duplicate ? "(Inactive)" : "");
    row.bytes = p_entries[i].bytes;
    row.seconds = p_entries[i].seconds;
    row.index = static_cast<int32_t>(i);
    r_rows.push_back(std::move(row));
  }
}

}  // namespace

HistoryOutline::HistoryOutline() {
  lockColumn = false;
  visibilityColumn = false;
  renameEnabled = false;
  hideRoot = true;
  // Rows have no expander or icon: nothing is drawn in their place.
  groupOpenImage = nullptr;
  groupClosedImage = nullptr;
}

HistoryOutline::~HistoryOutline() = default;

void HistoryOutline::setRowsFromHistory(const History& p_history) {
  fillRows(p_history.getEntries(), rows);
  currentIndex = p_history.currentIndex();
  // Keeps one handle per row. Growing the vector can move its buffer, so handles given out before
  // a refill must not be relied on afterwards.
  rowHandles.resize(rows.size());
}

void HistoryOutline::setRowsFromExtra(const HistoryExtra& p_extra) {
  fillRows(p_extra.getEntries(), rows);
  currentIndex = p_extra.maxCurrentIndex();
  rowHandles.resize(rows.size());
}

void HistoryOutline::fill(unsigned p_index, Item& r_out) {
  r_out = Item();
  // Borrows the row's text, so the item's label is valid only until the rows are refilled.
  r_out.label = rows[p_index].label.c_str();
  r_out.handle = &rowHandles[p_index];
  r_out.selected = static_cast<int32_t>(p_index) == currentIndex;
  // With five rows and currentIndex 2, row 2 is selected and rows 3 and 4 are dimmed.
  r_out.dimmed = static_cast<int32_t>(p_index) > currentIndex;
  r_out.keepParent = true;
  r_out.visible = true;
}

bool HistoryOutline::getRoot(Item& r_out) {
  r_out = Item();
  r_out.label = "";
  r_out.handle = this;
  r_out.childCount = static_cast<uint32_t>(rows.size());
  r_out.visible = true;
  return true;
}

bool HistoryOutline::getChild(const Item& p_parent, unsigned p_index, Item& r_out) {
  if (p_parent.handle != this || p_index >= rows.size()) return false;
  fill(p_index, r_out);
  return true;
}

bool HistoryOutline::getParent(const Item& p_item, Item& r_out) {
  // Every row has the root as its parent; the root itself and an empty item have none.
  if (p_item.handle == this || !p_item.handle) return false;
  return getRoot(r_out);
}

bool HistoryOutline::getSelected(Item& r_out, unsigned p_index) {
  // A currentIndex outside the rows, as with an empty history, yields no selected item.
  if (p_index != 0 || currentIndex < 0 || currentIndex >= static_cast<int32_t>(rows.size())) return false;
  fill(static_cast<unsigned>(currentIndex), r_out);
  return true;
}

void HistoryOutline::select(const Item& p_item, bool, bool) {
  if (!p_item.handle || p_item.handle == this || rowHandles.empty()) return;
  const char* handle = static_cast<const char*>(p_item.handle);
  // The handle is only compared, never read through, so one that lies outside the present buffer
  // is ignored. Past this check the subtraction gives the row number.
  if (handle < rowHandles.data() || handle >= rowHandles.data() + rowHandles.size()) return;
  const int32_t n = static_cast<int32_t>(handle - rowHandles.data());
  if (n >= static_cast<int32_t>(rows.size())) return;
  // Set before the callback, so getCurrentIndex already returns n inside rowChosen.
  currentIndex = n;
  if (rowChosen) rowChosen(n);
}

}  // namespace orvo
