// MenuBar: a horizontal strip of menu titles, each owning a Menu. A press on a title opens its
// menu below the bar; while a menu of the bar is open, moving onto another title opens that
// one instead (the one left behind closes itself, no longer being in front); a press on the
// open title closes it. The bar routes keyboard shortcuts to all its menus, open or closed.
#pragma once

#include <vector>

#include "gui/menu.h"

namespace orvo {

class MenuBar : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("MBAR");

  struct Entry {
    float x = 0.0f;  // the title's left edge from the bar's left edge
    float width = 0.0f;
    SmartReference<Menu> menu;
  };

  MenuBar();
  ~MenuBar() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton, float, float, const Input&) override {}
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void handleShortcut(const Input& p_input) override;
  // Whether a row of one of the bar's menus has its shortcut pressed in this input.
  bool hasShortcutPressed(const Input& p_input) const;

  // A new menu titled p_name at the bar's right end; the bar keeps it.
  Menu* addMenu(const char* p_name);
  bool anyMenuOpen() const;
  bool isEntryOpen(const Menu* p_menu) const;
  // A root-space point: the entry under it opens, or with p_click closes when it is open.
  void trackPointer(float p_x, float p_y, bool p_click);
  void openEntry(Entry& p_entry);
  const std::vector<Entry>& getEntries() const { return entries; }

  std::vector<Entry> entries;
  SmartReference<TextureResource> background;
  SmartReference<TextureResource> highlight;
};

}  // namespace orvo
