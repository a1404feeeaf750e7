/*
 * Presents a tree of LibraryEntry objects as outline rows, with the folders as rows and the other
 * children only as a number. Each row carries its entry as an untyped handle, which the row
 * methods cast back, so a handle must be a LibraryEntry or null. Rows are built on demand by
 * describe, and the selection is not stored here: it is asked from currentFolder, while select
 * only reports to onActivate. The row shown as selected therefore changes once the owner's answer
 * does.
 */
#include "app/libraryoutline.h"

#include "gui/guidraw.h"
#include "library/librarynode.h"

namespace orvo {

LibraryOutline::LibraryOutline(SmartReference<LibraryEntry> p_root) : rootEntry(std::move(p_root)) {
  if (GUIDraw::isInitialized()) {
    folderIcon = loadControlImageClamped("outlineicongroup.tga");
    otherIcon = loadControlImageClamped("animationoutlineiconproperty.tga");
  }
  lockColumn = false;
  visibilityColumn = false;
  renameEnabled = false;
}

LibraryOutline::~LibraryOutline() = default;

bool LibraryOutline::describe(LibraryEntry* p_entry, Item& r_out) {
  if (!p_entry || !p_entry->node || !p_entry->isFolder()) return false;
  r_out = Item();
  r_out.label = p_entry->node->name.empty() ? "Library" : p_entry->node->name.c_str();
  r_out.icon = folderIcon.get();
  r_out.handle = p_entry;
  // Only direct children are counted. The folder count must agree with getChild, which skips the
  // same entries.
  uint32_t folders = 0, items = 0;
  for (const SmartReference<LibraryEntry>& child : p_entry->children) {
    if (child && child->isFolder()) ++folders;
    else ++items;
  }
  r_out.childCount = folders;
  // The row's count is 16 bits wide, so it stops at 32767; 40000 items would otherwise turn
  // negative.
  r_out.count = int16_t(items > 32767 ? 32767 : items);
  r_out.selected = currentFolder && currentFolder() == p_entry;
  r_out.collapsed = p_entry->collapsed;
  r_out.visible = true;
  r_out.locked = false;
  r_out.fixed = true;
  return true;
}

bool LibraryOutline::getRoot(Item& r_out) { return describe(rootEntry.get(), r_out); }

bool LibraryOutline::getChild(const Item& p_parent, unsigned p_index, Item& r_out) {
  auto* entry = static_cast<LibraryEntry*>(p_parent.handle);
  if (!entry) return false;
  // The index counts folders only: with children asset, A, asset, B, index 1 gives B.
  unsigned folder = 0;
  for (const SmartReference<LibraryEntry>& child : entry->children) {
    if (!child || !child->isFolder()) continue;
    if (folder++ == p_index) return describe(child.get(), r_out);
  }
  return false;
}

bool LibraryOutline::getParent(const Item& p_item, Item& r_out) {
  auto* entry = static_cast<LibraryEntry*>(p_item.handle);
  return entry && describe(entry->parent, r_out);
}

bool LibraryOutline::getSelected(Item& r_out, unsigned p_index) {
  return p_index == 0 && currentFolder && describe(currentFolder(), r_out);
}

unsigned LibraryOutline::getSelectedCount() { return currentFolder && currentFolder() ? 1 : 0; }

void LibraryOutline::select(const Item& p_item, bool, bool) {
  auto* entry = static_cast<LibraryEntry*>(p_item.handle);
  if (entry && onActivate) onActivate(entry);
}

void LibraryOutline::setCollapsed(const Item& p_item, bool p_collapsed) {
  if (auto* entry = static_cast<LibraryEntry*>(p_item.handle)) entry->collapsed = p_collapsed;
}

// Matches by entry identity, not by name, and stops at the first match, so onActivate is called at
// most once.
bool LibraryOutline::findAndActivate(LibraryEntry* p_at, LibraryEntry* p_wanted) {
  Item row;
  if (!describe(p_at, row)) return false;
  if (p_at == p_wanted) {
    select(row, false, false);
    return true;
  }
  for (const SmartReference<LibraryEntry>& child : p_at->children)
    if (child && child->isFolder() && findAndActivate(child.get(), p_wanted)) return true;
  return false;
}

void LibraryOutline::selectEntry(LibraryEntry* p_entry) {
  if (p_entry) findAndActivate(rootEntry.get(), p_entry);
}

}  // namespace orvo
