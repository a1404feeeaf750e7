// LibraryOutline: the folder tree of a library window. It shows the folders of the window's
// entry tree (assets are counted, never rows): the root row "Library", each folder with the
// number of assets in and below it. Activating a row hands its entry to onActivate (the window
// visits it); the window's current folder is drawn selected. Rows cannot be dragged, renamed or
// toggled; collapsing a row is kept in its entry, so each window has its own expansion.
#pragma once

#include <functional>

#include "app/libraryentry.h"
#include "gui/outline.h"

namespace orvo {

class LibraryOutline : public Outline {
 public:
  explicit LibraryOutline(SmartReference<LibraryEntry> p_root);
  ~LibraryOutline() override;

  void setRoot(SmartReference<LibraryEntry> p_root) { rootEntry = std::move(p_root); }
  LibraryEntry* root() const { return rootEntry.get(); }
  // Activates the row of the entry (depth first through every folder, collapsed or not);
  // nothing when no row holds it.
  void selectEntry(LibraryEntry* p_entry);

  bool getRoot(Item& r_out) override;
  bool getChild(const Item& p_parent, unsigned p_index, Item& r_out) override;
  bool getParent(const Item& p_item, Item& r_out) override;
  bool moveItem(const Item&, const Item&, int) override { return false; }
  bool getSelected(Item& r_out, unsigned p_index) override;
  unsigned getSelectedCount() override;
  void select(const Item& p_item, bool p_additive, bool p_toggle) override;
  void deselect(const Item&) override {}
  void clearSelection() override {}
  void setCollapsed(const Item& p_item, bool p_collapsed) override;
  void setLocked(const Item&, bool) override {}
  void setVisible(const Item&, bool) override {}
  void rename(const Item&, const char*) override {}

  std::function<void(LibraryEntry*)> onActivate;
  std::function<LibraryEntry*()> currentFolder;
  SmartReference<LibraryEntry> rootEntry;
  SmartReference<TextureResource> folderIcon;
  SmartReference<TextureResource> otherIcon;

 private:
  // The row of a folder entry; false for null, node-less or non-folder entries.
  bool describe(LibraryEntry* p_entry, Item& r_out);
  bool findAndActivate(LibraryEntry* p_at, LibraryEntry* p_wanted);
};

}  // namespace orvo
