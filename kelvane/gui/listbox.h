// ListBox: the drop-down choice of property panels: an optional caption, then a box showing the
// chosen entry and an arrow; a press on the box drops down a Menu of the entries in radio mode.
// The tracked value is the chosen entry's index (-1 for none), read and written through the
// tracker's converter; a change of the bound value from outside re-selects on the next tick.
#pragma once

#include <string>

#include "core/function.h"
#include "gui/menu.h"
#include "gui/ownedcallback.h"
#include "gui/valuetracker.h"

namespace orvo {

class ListBox : public ValueTracker {
 public:
  static constexpr uint32_t kTypeCode = controlCode("LBOX");

  explicit ListBox(const char* p_caption = nullptr);
  ~ListBox() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void setHovered(bool p_hovered) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;

  void addItem(const char* p_label, const Function<void(Control*)>& p_callback);
  // An entry chosen through the list box's own selection handler (the usual way).
  void addLabel(const char* p_label);
  void addValueItem(const char* p_label, uint64_t p_value);
  // No entries, value -1, no callback.
  void clear();
  bool selectIndex(int p_index, bool p_fire);
  int selectName(const char* p_label, bool p_fire);
  int selectValue(uint64_t p_value, bool p_fire);
  void clearSelection();
  int selectedIndex();
  std::string selectedLabel();
  bool selectedValue(uint64_t* r_value);
  SmartReference<Menu> menu() const { return m_menu; }

  void setFixedWidth(float p_width) { fixedWidth = p_width; }
  void setHeight(float p_height) { height = p_height; }
  void setMenuRightAligned() { menuAlignment = 1; }
  void setCompact() { compact = true; }
  void setMenuButtonStyle() { menuButtonStyle = true; }
  void setArrowStyle(int p_style);
  bool isBoxHovered() const { return boxHover; }
  // The widest row label of the menu and, recursively, of its submenus.
  static float widestLabel(const Menu* p_menu, const TextStyle& p_style);

  Function<void(Control*)> beforeOpen;
  Function<void(Control*)> onChange;
  OwnedCallback<void(int, int)> onSelect;
  SmartReference<TextureResource> arrow;
  bool menuButtonStyle = false;
  float fixedWidth = -1.0f;
  float height = 20.0f;
  bool boxHover = false;
  bool compact = false;
  int menuAlignment = 0;
  bool followValue = true;
  // Shown in the box while no row is chosen (a list rebuilt as it opens keeps its label).
  std::string shownText;
  OwnedCallback<ContextMenu*(float, float, const Input&)> contextMenuProvider;
  // Asked before the provider above: a menu built anew at every right click, or null.
  OwnedCallback<ContextMenu*()> contextMenuBuilder;

 protected:
  // The selection handler of the entries: the checked row becomes the value.
  void onItemChosen();
  // The caption's width with its gap (0 when empty).
  float captionWidth() const;
  bool inCaption(float p_localX, float p_localY) const;
  // The menu's top-left corner for a list opening below (or, when it does not fit, above).
  // The first steps of a press shared by list boxes: a left press on an enabled box (not on its
  // caption) is one that works the menu.
  bool isMenuPress(MouseButton p_button, float p_x, float p_y);
  // Closes the open menu, else tells beforeOpen: true when the menu then has rows to open with.
  bool prepareMenuOpen();
  void openMenu(float p_localX, bool p_fitsBelow, float p_menuHeight);
  bool fitsBelow(float p_menuWidth, float p_menuHeight);
  // The label cut from its end until it fits the room (no cut for a negative room).
  std::string fitLabel(const std::string& p_label, float p_room) const;

  SmartReference<Menu> m_menu;
};

}  // namespace orvo
