// LibraryItem: one tile of a library window's grid, standing for one entry of the window's
// tree. STAND-IN for the full tile (thumbnail, badges, progress strip, colour-label marker and
// its pop-up, drags): the tile shows its entry's name in a box of the window's tile size (a
// row in list mode) and answers clicks: a click on a folder opens it, a click on an asset
// selects it (Ctrl toggles, Shift extends the range).
#pragma once

#include "app/libraryentry.h"
#include "gui/control.h"

namespace orvo {

class LibraryWindow;

class LibraryItem : public Control {
 public:
  LibraryItem(LibraryEntry* p_entry, LibraryWindow* p_owner);
  ~LibraryItem() override;

  LibraryEntry* entry() const { return m_entry.get(); }
  Library::Node* node() const { return m_entry ? m_entry->node.get() : nullptr; }
  // The box of the owner's applied size: 0 a list row, 1 to 5 tiles 64 to 192 wide.
  void computeSize();
  // Thumbnails come with the full tile; the plain tile asks for none.
  bool requestThumbnail() { return true; }
  void pollThumbnail() {}

  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

 private:
  SmartReference<LibraryEntry> m_entry;
  LibraryWindow* m_owner = nullptr;
  float m_width = 128.0f;
  float m_height = 148.0f;
};

}  // namespace orvo
