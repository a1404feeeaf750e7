// Menu: the toolkit's pop-up menu, a Window holding a vertical list of rows. Closed, it is a
// plain object owned by whoever built it (a menu bar entry, a list box, a button, a context-menu
// provider); show opens it as a borderless frame of its own at a screen point, where it takes
// the keyboard focus, follows the mouse, opens submenus beside the hovered row, fires the chosen
// row's callback and closes itself and its parent chain, committing one history step. Rows
// carry a label, a shortcut, an icon, a check mark, an enabled check and an optional submenu;
// in radio mode exactly one row shows as checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/function.h"
#include "gui/input.h"
#include "gui/ownedcallback.h"
#include "gui/window.h"
#include "resource/textureresource.h"

namespace orvo {

class UIFrame;

class Menu : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("MENU");

  struct MenuItem : public SmartReferenceObject {
    std::string label;  // empty: a separator
    uint64_t value = 0;
    Function<void(Control*)> callback;
    OwnedCallback<bool(int)> isChecked;
    OwnedCallback<bool(int)> isEnabled;
    SmartReference<Menu> submenu;
    KeyCombo shortcut;
    std::string shortcutText;
    float y = 0.0f;  // the row's top edge below the menu's top edge
    float height = 0.0f;
    bool checked = false;
    bool toggles = false;
    SmartReference<TextureResource> icon;
  };

  explicit Menu(bool p_isSubmenu = false);
  ~Menu() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // As wide as the widest label plus the widest shortcut (with the check column and a gap).
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // The close and hover housekeeping.
  void animateSelf() override;
  void drawSelf() override;
  // A button pressed elsewhere (a menu-bar title, a list box) carries over into the menu.
  bool takesHeldButton() override { return true; }
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton, float, float, float, float, const Input&) override {}
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // Escape closes the menu.
  bool onKeyDown(const Input& p_input) override;
  // The first row whose shortcut fires is chosen; the others pass the input to their submenus.
  void handleShortcut(const Input& p_input) override;
  // Whether a row of this menu or of its submenus has its shortcut pressed in this input.
  bool hasShortcutPressed(const Input& p_input) const;
  // The frame went away from outside.
  void onDetach() override;

  int insertItem(const char* p_label, uint64_t p_value, const Function<void(Control*)>& p_callback, KeyCombo p_shortcut,
                 bool p_toggles, SmartReference<TextureResource> p_icon);
  // The row's value is its index.
  int addItem(const char* p_label, const Function<void(Control*)>& p_callback = {}, KeyCombo p_shortcut = {},
              bool p_toggles = false, SmartReference<TextureResource> p_icon = nullptr);
  int addSeparator();
  // A row opening a new submenu, which closes this menu when one of its rows is chosen.
  Menu* addSubmenu(const char* p_label, SmartReference<TextureResource> p_icon = nullptr);
  void clear();
  void relayoutItems();
  MenuItem* item(int p_index) const;
  size_t itemCount() const { return items.size(); }
  int getHoveredIndex() const { return hoveredIndex; }
  bool isOpen() const { return frame != nullptr; }
  UIFrame* getFrame() const { return frame; }
  Menu* getParentMenu() const { return parentMenu; }

  // Radio mode: row n alone takes the state, every other row is cleared, whatever n is.
  void setChecked(int p_index, bool p_on);
  void clearChecks();
  void setSelectMode(int p_mode) { selectMode = p_mode; }
  int getSelectMode() const { return selectMode; }
  bool isRowChecked(int p_index) const;
  bool isRowEnabled(int p_index) const;
  template <class F>
  void setItemCheckedQuery(int p_index, F&& p_query) {
    if (MenuItem* row = item(p_index)) row->isChecked.set(std::forward<F>(p_query));
  }
  template <class F>
  void setItemEnabledCheck(int p_index, F&& p_check) {
    if (MenuItem* row = item(p_index)) row->isEnabled.set(std::forward<F>(p_check));
  }
  void setMinWidth(float p_width) { menuMinWidth = p_width; }
  // Call relayoutItems for rows that exist.
  void setIconSize(float p_width, float p_height) {
    iconWidthOverride = p_width;
    rowIconHeight = p_height;
  }
  void setIconBorder() { iconBorder = true; }
  void setHighlightChecked() { highlightChecked = true; }
  void setStraightAlphaIcons() { straightAlphaIcons = true; }

  // Opens the menu with its top-left corner at the screen point; an open menu moves there.
  void show(float p_screenX, float p_screenY);
  void openAt(float p_screenX, float p_screenY) { show(p_screenX, p_screenY); }
  // The first call marks the request, the next (the menu's next tick) closes the menu.
  void requestClose();
  // Chooses row n: false when it cannot be chosen; a submenu row does nothing more.
  bool activate(int p_index, bool p_fire);
  // The row at a local y measured up from the menu's bottom edge; -1 over a separator or none.
  int itemAt(float p_localY) const;
  // Makes row n the hovered one, opening its submenu beside it.
  void setHoveredItem(int p_index);
  // The pop-up's size: the layout width and the rows' height, rounded up.
  void popupSize(float& r_width, float& r_height);
  // A screen x for the menu's left edge, moved left where the menu opened there would run past
  // the right edge of the frame's work area.
  float screenXWithin(UIFrame* p_frame, float p_screenX);
  // A screen y for the menu's top edge, moved up where the menu opened there would run past the
  // bottom of the frame's work area, and never above its top: a menu taller than the work area
  // starts at the top, so its first rows stay in reach.
  float screenYWithin(UIFrame* p_frame, float p_screenY);

  OwnedCallback<void()> onClosed;
  std::vector<SmartReference<MenuItem>> items;
  SmartReference<TextureResource> frameSkin, shadowSkin, highlightSkin, pressedSkin, separatorSkin, submenuSkin,
      checkSkin, iconBorderSkin;
  int hoveredIndex = -1;
  int selectMode = 0;
  bool isSubmenu = false;
  bool pressed = false;
  bool highlightChecked = false;
  float menuMinWidth = 0.0f;
  bool iconBorder = false;
  bool straightAlphaIcons = false;
  UIFrame* frame = nullptr;
  Menu* parentMenu = nullptr;
  bool closeRequested = false;
  float iconWidthOverride = 0.0f;
  float rowIconHeight = 0.0f;
  // Who held the keys when the menu opened; they get them back when it closes.
  SmartReference<Control> focusBefore, scopeBefore;

 private:
  // Gives the keys back to focusBefore while they are still with this (or another closed) menu.
  void giveFocusBack();
  float rowHeightFor(const MenuItem& p_row) const;
  bool anySubmenuOpen() const;
  // Leaves the stack (or other parent) the menu was shown in.
  void leaveFrame();
  void drawRow(int p_index, float p_width);
};

}  // namespace orvo
