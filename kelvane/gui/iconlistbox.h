// IconListBox: a ListBox whose choices carry pictures: the closed box shows the chosen item's
// icon in a thin border before its label, and the open menu shows every item with its icon at
// the largest of three candidate sizes that still lets the menu fit below the box.
#pragma once

#include "gui/listbox.h"

namespace orvo {

class IconListBox : public ListBox {
 public:
  IconListBox();
  ~IconListBox() override;

  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

  void addItem(const char* p_label, SmartReference<TextureResource> p_icon);
  void setIconSizes(float p_boxWidth, float p_boxHeight, float p_menuWidth, float p_menuHeight);
  void setMenuIconSize0(float p_width, float p_height) { setCandidate(0, p_width, p_height); }
  void setMenuIconSize1(float p_width, float p_height) { setCandidate(1, p_width, p_height); }
  void setMenuIconSize2(float p_width, float p_height) { setCandidate(2, p_width, p_height); }
  // Candidate i as the menu's icon size, the rows laid out for it; true when the menu then fits
  // below the box.
  bool tryMenuLayout(int p_candidate, float& r_menuWidth, float& r_menuHeight);

  SmartReference<TextureResource> borderSkin;
  float boxIconWidth = 0.0f;
  float boxIconHeight = 0.0f;
  float menuIconWidths[3] = {0, 0, 0};
  float menuIconHeights[3] = {0, 0, 0};

 private:
  void setCandidate(int p_index, float p_width, float p_height) {
    menuIconWidths[p_index] = p_width;
    menuIconHeights[p_index] = p_height;
  }
};

}  // namespace orvo
