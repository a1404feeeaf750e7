/*
 * Keeps the index of the chosen row in a value tracker and brings the menu's check marks and the
 * button's icon in line with it. A row's callback leads to onItemChosen, which finds the checked
 * row and passes its index to select; select writes the tracker, runs the selection callback and
 * refreshes the icon. A press works out in screen space where the menu fits and opens it there, or
 * closes it when it is open.
 */
#include "gui/menubutton.h"

#include <algorithm>

#include "gui/dragpayloadfiles.h"
#include "gui/uiframe.h"
#include "gui/windowstack.h"

namespace orvo {

MenuButton::MenuButton(const char* p_label) : Button(p_label), menu(new ContextMenu), indexTracker(new ValueTracker) {
  menu->setSelectMode(1);
  menu->setHighlightChecked();
  indexTracker->converter().setInt(-1);
}

MenuButton::~MenuButton() {
  // A menu still open in its frame keeps no row whose callback reaches this button.
  if (menu) menu->clear();
  dropCallback.reset();
  dropFileCallback.reset();
}

void MenuButton::addItem(const char* p_label, SmartReference<TextureResource> p_icon) {
  menu->addItem(p_label, [this](Control*) { onItemChosen(); }, {}, true, std::move(p_icon));
}

void MenuButton::clearItems() {
  menu->clear();
  menu->hoveredIndex = -1;
  indexTracker->converter().setInt(-1);
}

// The row's callback carries no index, so the choice is read back from the menu: the first checked
// row counts, and with none checked nothing happens.
void MenuButton::onItemChosen() {
  int chosen = -1;
  for (size_t i = 0; i < menu->itemCount(); ++i)
    if (menu->item(static_cast<int>(i))->checked) {
      chosen = static_cast<int>(i);
      break;
    }
  if (chosen < 0) return;
  // Here the check has served to find the row and must not stay as a mark.
  if (!markSelected) menu->clearChecks();
  select(chosen, true);
}

void MenuButton::select(int p_index, bool p_notify) {
  if (markSelected && p_index == getSelectedIndex()) return;
  SmartReference<Control> keep(this);
  // The tracker and the check are written before the callback runs, so the callback already reads
  // the new index. Without markSelected, choosing the same row twice notifies twice.
  indexTracker->converter().setInt(p_index);
  if (markSelected) menu->setChecked(p_index, true);
  if (p_notify) selectionCallback.invokeWithSender(this, this);
  refreshIcon();
}

void MenuButton::setMarkSelected(bool p_mark) {
  if (markSelected == p_mark) return;
  markSelected = p_mark;
  if (!p_mark) menu->clearChecks();
}

void MenuButton::refreshIcon() {
  if (!showSelectedIcon) return;
  const Menu::MenuItem* row = menu->item(getSelectedIndex());
  if (row) setIcon(row->icon);
}

void MenuButton::animateSelf() {
  setHighlighted(menu->parentControl() != nullptr);
  // Polled because a value written through tracker() does not pass through select().
  refreshIcon();
}

void MenuButton::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (p_button != LEFT || !enabled) return;
  SmartReference<Control> keep(this);
  if (menu->isOpen()) {
    menu->requestClose();
  } else {
    // A button whose rows are commands keeps no mark: the row chosen last is no setting.
    if (markSelected) menu->setChecked(getSelectedIndex(), true);
    UIFrame* F = frameHoldingControl(this);
    if (F) {
      // W: the window stack the button sits in, or the root.
      Control* W = this;
      while (W->parentControl()) {
        W = W->parentControl();
        if (W->typeCode() == WindowStack::kTypeCode) break;
      }
      float wr = W->getQuad().right(), wb = W->getQuad().bottom();
      if (W->parentControl()) toRoot(W->parentControl(), wr, wb);
      F->guiToScreen(wr, wb);
      float mw = 0.0f, mh = 0.0f;
      bool sx = false, sy = false;
      menu->getLayoutSize(mw, mh, sx, sy);
      // The right and bottom edges the menu would have when opened left-aligned below the button.
      float cx = quad.left() + mw, cy = quad.bottom() - mh;
      if (parent) toRoot(parent, cx, cy);
      F->guiToScreen(cx, cy);
      // Past the window's right edge the menu is shifted so that both right edges meet: a menu 200
      // wide on a button 80 wide moves left by 120.
      const float offset = cx > wr ? -(mw - quad.width()) : 0.0f;
      float x = quad.left() + offset, y = F->isBelowWorkArea(cy) ? quad.top() + mh : quad.bottom();
      if (parent) toRoot(parent, x, y);
      F->guiToScreen(x, y);
      int32_t right = 0, bottom = 0;
      F->getWorkAreaExtent(right, bottom);
      const float s = F->getDpiScale();
      // x is in screen units by now, so the width is scaled: x = 1700, mw = 200, s = 1.5 and right
      // = 1920 would end at 2000, so x becomes 1620.
      if (x + mw * s + 2.0f > static_cast<float>(right)) x = static_cast<float>(right) - mw * s;
      menu->openAt(x, std::max(y, static_cast<float>(F->getWorkAreaTop())));
    }
  }
  Button::onMouseDown(p_button, p_x, p_y, p_input);
}

bool MenuButton::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  return dynamic_cast<DragPayloadFiles*>(p_payload.get()) != nullptr;
}

bool MenuButton::drop(float, float, SmartReference<DragPayload> p_payload) {
  const DragPayloadFiles* files = dynamic_cast<DragPayloadFiles*>(p_payload.get());
  if (!files) return false;
  // This callback's answer is the result, and an empty file list is refused. Without it a file
  // drop counts as used even when no callback runs.
  if (dropFileCallback) return !files->files.empty() && dropFileCallback(files->files.front().c_str());
  if (dropCallback && !files->files.empty()) dropCallback(files->files.front().c_str());
  return true;
}

}  // namespace orvo
