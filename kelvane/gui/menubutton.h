// MenuButton: a Button owning a ContextMenu of choices that it shows below (or above) itself when
// pressed; the chosen item's index is the button's value, kept by an inner value tracker,
// optionally mirrored by a check mark in the menu and by the item's icon on the button. Files
// dropped on it go to its drop callback.
#pragma once

#include <string>

#include "gui/button.h"
#include "gui/contextmenu.h"
#include "gui/ownedcallback.h"
#include "gui/valuetracker.h"

namespace orvo {

class MenuButton : public Button {
 public:
  static constexpr uint32_t kTypeCode = controlCode("MUTN");

  explicit MenuButton(const char* p_label = nullptr);
  ~MenuButton() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Highlighted while the menu is open; the selected item's icon refreshed.
  void animateSelf() override;
  // Opens the menu below the button (above near the work area's bottom, right-aligned near the
  // window's right edge), or closes it when open.
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  // Dropped files: the first path goes to the drop callback.
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  void addItem(const char* p_label, SmartReference<TextureResource> p_icon = nullptr);
  // Every item gone, the selection -1.
  void clearItems();
  int getSelectedIndex() { return indexTracker->converter().getInt(); }
  // Writes the choice; with markSelected the same choice again does nothing, with notify the
  // selection callback runs.
  void select(int p_index, bool p_notify);
  void setMarkSelected(bool p_mark);
  ValueTracker& tracker() { return *indexTracker; }

  Function<void(Control*)> selectionCallback;
  OwnedCallback<void(const char*)> dropCallback;
  // When set, it takes the first dropped path in place of dropCallback and answers whether the
  // button used it: a refused file leaves the drop to the controls below.
  OwnedCallback<bool(const char*)> dropFileCallback;
  bool markSelected = true;
  SmartReference<ContextMenu> menu;
  SmartReference<ValueTracker> indexTracker;
  bool showSelectedIcon = false;

 private:
  void onItemChosen();
  void refreshIcon();
};

}  // namespace orvo
