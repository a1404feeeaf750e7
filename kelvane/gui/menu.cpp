/*
 * Lays out rows, shows them in a pop-up frame and carries a choice from the mouse or a shortcut
 * through to its callback. Rows store their top edge measured downwards, while GUI coordinates run
 * upwards, so hit testing and drawing both subtract from the menu's height. A mouse move sets the
 * hovered row and may show a submenu, a release goes through activate, and closing takes two calls
 * of requestClose, the second usually coming from animateSelf. Focus is saved by show and handed
 * back when the frame goes, so frame and closeRequested must be changed in the order used here.
 */
#include "gui/menu.h"
#include "gui/skinimagesize.h"

#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "gui/contextmenu.h"
#include "gui/desktop.h"
#include "gui/editorservices.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/theme.h"
#include "gui/uiframe.h"
#include "gui/windowcolumn.h"
#include "gui/windowdock.h"
#include "gui/windowrow.h"
#include "gui/windowstack.h"

namespace orvo {

namespace {

GUIQuad rectQuad(float p_x0, float p_y0, float p_x1, float p_y1) {
  GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  return q;
}

// p_slices lends its size for the nine-slice split, so two skins can share the same borders
// although their own sizes differ.
void drawSkin(TextureResource* p_skin, const GUIQuad& p_quad, const TextureResource* p_slices = nullptr) {
  if (!p_skin) return;
  const TextureResource* sizes = p_slices ? p_slices : p_skin;
  GUIDraw::bindProgram(&p_skin->texture(), 0);
  GUIDraw::drawNineSlice(p_quad, static_cast<int>(sizes->desc().width), static_cast<int>(sizes->desc().height), true);
  GUIDraw::flush();
}

void drawImage(TextureResource* p_image, const GUIQuad& p_quad) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::addQuad(p_quad);
  GUIDraw::flush();
}


}  // namespace

Menu::Menu(bool p_isSubmenu) : isSubmenu(p_isSubmenu) {
  setName("menu");
  clearDockingFlags();
  setHitLayer(1);
  frameSkin = loadControlImageSRGB("menuframe.tga");
  shadowSkin = loadControlImageSRGB("menushadow.tga");
  highlightSkin = loadControlImageSRGB("menuhighlight.tga");
  separatorSkin = loadControlImageSRGB("menuseparator.tga");
  pressedSkin = loadControlImageClamped("menuhighlightclick.tga");
  submenuSkin = loadControlImageClamped("menusubmenuicon.tga");
  checkSkin = loadControlImageClamped("menucheckmark.tga");
  iconBorderSkin = loadControlImageClamped("iconlistboxborder.tga");
}

Menu::~Menu() {
  // Submenus point back at this menu.
  for (const SmartReference<MenuItem>& row : items)
    if (row->submenu) {
      row->submenu->parentMenu = nullptr;
      // The callback holds a bare pointer to this menu, so a submenu that another reference keeps
      // alive must lose it here.
      row->submenu->onClosed.reset();
    }
  items.clear();
  onClosed.reset();
}

// An empty label decides first, even for a row with an icon. Otherwise an icon height of 32 gives
// a row of 38, and a text size of 14 without an icon height gives 16.
float Menu::rowHeightFor(const MenuItem& p_row) const {
  if (p_row.label.empty()) return separatorSkin ? imageHeight(separatorSkin.get()) : 3.0f;
  if (rowIconHeight > 0.0f) return rowIconHeight + 6.0f;
  return textStyle.size + 2.0f;
}

// The row goes at the end of the list and its index is returned. Its top is the previous row's top
// plus height: three rows of 16 start at 0, 16 and 32.
int Menu::insertItem(const char* p_label, uint64_t p_value, const Function<void(Control*)>& p_callback,
                     KeyCombo p_shortcut, bool p_toggles, SmartReference<TextureResource> p_icon) {
  SmartReference<MenuItem> row(new MenuItem);
  row->label = p_label ? p_label : "";
  row->value = p_value;
  row->callback = p_callback;
  // isRowEnabled treats a row without a check as disabled, so each new row starts with one that
  // says yes.
  row->isEnabled.set([](int) { return true; });
  row->shortcut = p_shortcut;
  if (p_shortcut.key != 0) p_shortcut.toString(row->shortcutText);
  row->toggles = p_toggles;
  row->icon = std::move(p_icon);
  row->height = rowHeightFor(*row);
  row->y = items.empty() ? 0.0f : items.back()->y + items.back()->height;
  items.push_back(row);
  return static_cast<int>(items.size()) - 1;
}

int Menu::addItem(const char* p_label, const Function<void(Control*)>& p_callback, KeyCombo p_shortcut, bool p_toggles,
                  SmartReference<TextureResource> p_icon) {
  // The size is read before the row is added, so it equals the index the row is about to get.
  return insertItem(p_label, items.size(), p_callback, p_shortcut, p_toggles, std::move(p_icon));
}

int Menu::addSeparator() { return addItem(nullptr); }

Menu* Menu::addSubmenu(const char* p_label, SmartReference<TextureResource> p_icon) {
  // An empty label would make the row a separator, which itemAt never reports and whose submenu
  // could then not be opened by hovering.
  const int index = addItem(p_label && *p_label ? p_label : "Submenu", {}, {}, false, std::move(p_icon));
  SmartReference<Menu> sub(new Menu(true));
  sub->parentMenu = this;
  sub->onClosed.set([this]() { requestClose(); });
  items[index]->submenu = sub;
  return sub.get();
}

void Menu::clear() {
  for (const SmartReference<MenuItem>& row : items)
    if (row->submenu) row->submenu->parentMenu = nullptr;
  items.clear();
  // The old index would otherwise point into whatever rows are added next, and setHoveredItem
  // would ignore the first move onto that row.
  hoveredIndex = -1;
}

// Row tops are running sums, so a change of text size or icon size means recomputing them all,
// from the first row down.
void Menu::relayoutItems() {
  float y = 0.0f;
  for (const SmartReference<MenuItem>& row : items) {
    row->height = rowHeightFor(*row);
    row->y = y;
    y += row->height;
  }
}

// Returns a borrowed pointer, or null for an index out of range; the negative test comes first
// because -1 cast to size_t would be huge.
Menu::MenuItem* Menu::item(int p_index) const {
  return p_index >= 0 && static_cast<size_t>(p_index) < items.size() ? items[p_index].get() : nullptr;
}

// In radio mode setChecked(-1, true) leaves no row checked, as does passing false for any index.
// In the other modes an index out of range changes nothing.
void Menu::setChecked(int p_index, bool p_on) {
  if (selectMode == 1) {
    for (size_t i = 0; i < items.size(); ++i) items[i]->checked = static_cast<int>(i) == p_index ? p_on : false;
  } else if (MenuItem* row = item(p_index)) {
    row->checked = p_on;
  }
}

void Menu::clearChecks() {
  if (selectMode != 1) return;
  for (const SmartReference<MenuItem>& row : items) row->checked = false;
}

// A row shows as checked by its stored flag or by its query; the query's answer is not written
// back to the flag.
bool Menu::isRowChecked(int p_index) const {
  const MenuItem* row = item(p_index);
  return row && (row->checked || (row->isChecked && row->isChecked(p_index)));
}

bool Menu::isRowEnabled(int p_index) const {
  const MenuItem* row = item(p_index);
  return row && row->isEnabled && row->isEnabled(p_index);
}

void Menu::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  // Labels are left-aligned after the check and icon column and shortcuts right-aligned, so the
  // menu is as wide as its widest label (as drawn: icon, space, text) plus its widest shortcut,
  // with a gap between the two columns.
  float labels = 0.0f, shortcuts = 0.0f, height = 0.0f;
  bool submenus = false;
  for (const SmartReference<MenuItem>& row : items) {
    // A fixed icon width reserves two more units, one for each side of the border that drawRow can
    // put around the icon.
    const float icon = iconWidthOverride > 0.0f ? iconWidthOverride + 2.0f : imageWidth(row->icon.get());
    labels = std::max(labels, icon + measureTextWidth(textStyle, (" " + row->label).c_str()));
    if (!row->shortcutText.empty())
      shortcuts = std::max(shortcuts, measureTextWidth(textStyle, (row->shortcutText + " ").c_str()));
    submenus = submenus || row->submenu;
    height += row->height;
  }
  // With a check column of 16, labels of 100 and shortcuts of 40 the width is 168, or 180 when a
  // row has a submenu, whose arrow needs room.
  float width = (highlightChecked ? 4.0f : imageWidth(checkSkin.get())) + labels + shortcuts + 12.0f;
  if (submenus) width += 12.0f;
  r_width = std::max(width, menuMinWidth);
  r_height = rowIconHeight > 0.0f ? static_cast<float>(items.size()) * (rowIconHeight + 6.0f) : height + 2.0f;
  r_stretchX = r_stretchY = false;
}

// Only the width comes from getLayoutSize. Three text rows of 16 give a height of 48, and three
// rows with icons of 32 give 116. Rounding up matters because show cuts the size to whole numbers,
// which would clip a fraction.
void Menu::popupSize(float& r_width, float& r_height) {
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  getLayoutSize(w, h, sx, sy);
  float rows = 0.0f;
  for (const SmartReference<MenuItem>& row : items) rows += row->height;
  r_width = std::ceil(w);
  r_height = std::ceil(rowIconHeight > 0.0f ? static_cast<float>(items.size()) * (rowIconHeight + 6.0f) + 2.0f : rows);
}

float Menu::screenXWithin(UIFrame* p_frame, float p_screenX) {
  if (!p_frame) return p_screenX;
  float W = 0.0f, H = 0.0f;
  popupSize(W, H);
  int32_t right = 0, bottom = 0;
  p_frame->getWorkAreaExtent(right, bottom);
  // The work area is in screen units, so the menu's size is scaled first: 200 wide at scale 1.5
  // takes 300, and with a right edge of 1920 an x of 1700 becomes 1620.
  const float width = p_frame->getDpiScale() * W;
  if (p_screenX + width + 2.0f > static_cast<float>(right)) return std::floor(static_cast<float>(right) - width);
  return p_screenX;
}

float Menu::screenYWithin(UIFrame* p_frame, float p_screenY) {
  if (!p_frame) return p_screenY;
  float W = 0.0f, H = 0.0f;
  popupSize(W, H);
  int32_t right = 0, bottom = 0;
  p_frame->getWorkAreaExtent(right, bottom);
  const float height = p_frame->getDpiScale() * H;
  float y = p_screenY;
  if (y + height > static_cast<float>(bottom)) y = std::floor(static_cast<float>(bottom) - height);
  // The top limit is applied last so that it wins: a height of 1200 above a bottom of 1040 gives
  // -160, which is then raised to the work area's top.
  return std::max(y, static_cast<float>(p_frame->getWorkAreaTop()));
}

void Menu::show(float p_screenX, float p_screenY) {
  // Leaving the old stack can drop the last reference to this menu, so one is held until the
  // function ends.
  SmartReference<Control> keep(this);
  if (frame) UIFrame::scheduleDestroy(frame);
  frame = nullptr;
  float W = 0.0f, H = 0.0f;
  popupSize(W, H);
  FrameDesc desc;
  desc.x = static_cast<int32_t>(p_screenX);
  desc.y = static_cast<int32_t>(p_screenY);
  desc.width = static_cast<int32_t>(W);
  desc.height = static_cast<int32_t>(H);
  desc.flags[0] = 1, desc.flags[1] = 0, desc.flags[2] = 1, desc.flags[3] = 1;
  desc.hasCaption = 0;
  desc.borderX = desc.borderY = 0;
  desc.renders = 1;
  desc.platformFlag = 1;
  desc.nativeOnly = 0;
  UIFrame* created = UIFrame::create(desc);
  // On failure the menu counts as closed, since frame is already null, and the keyboard focus has
  // not been touched.
  if (!created) return;
  const float scale = UIFrame::getMainFrame() ? UIFrame::getMainFrame()->getDpiScale() : 1.0f;
  // Dock, column, row and stack each hold just one child here, so all of them share the quad of
  // the whole pop-up.
  const GUIQuad r = rectQuad(0.0f, 0.0f, W, H);
  SmartReference<WindowDock> dock(new WindowDock(scale));
  dock->setQuad(r);
  SmartReference<WindowColumn> column(new WindowColumn(scale));
  column->setQuad(r);
  dock->addColumn(column, 0.0f, W);
  SmartReference<WindowRow> row(new WindowRow(scale));
  row->setQuad(r);
  column->addRow(row);
  SmartReference<WindowStack> stack(new WindowStack);
  stack->clearDockingFlags();
  stack->setQuad(r);
  row->addStack(stack);
  // The menu must leave its old stack before it joins the new one. As frame is still null, an
  // onDetach arriving now would not give the keys back.
  leaveFrame();
  setQuad(r);
  stack->addWindow(SmartReference<Window>(this));
  stack->setQuad(r);
  if (GUIRoot* root = created->getRoot()) root->setDock(dock);
  created->setKeepActiveUnderModal(true);
  // The new pop-up is the frame in front now, also after a click that put the main frame there;
  // the frame clicked to open it has been activated already and is not brought back over it.
  UIFrame::setMainFrameInFront(false);
  for (UIFrame* f : UIFrame::getOpenFrames()) f->setFocusGained(false);
  frame = created;
  // A menu opened by a press (a menu-bar title, a list box) takes the held button: moves and the
  // release reach the pop-up, whose rows then choose on the release.
  if (Desktop* desktop = getDesktop()) desktop->releasePressCapture();
  // The control that had the keys gets them back when the menu closes; a submenu (or a menu
  // opened while another held the keys) hands back what that menu was holding. Shown again
  // while open, the menu keeps what it had.
  SmartReference<Control> held = getKeyboardFocus();
  if (held.get() != this) {
    if (auto* other = dynamic_cast<Menu*>(held.get())) {
      focusBefore = other->focusBefore;
      scopeBefore = other->scopeBefore;
    } else {
      focusBefore = held;
      scopeBefore = getFocusScope();
    }
  }
  setKeyboardFocus(SmartReference<Control>(this));
  // A request left from before, such as one made while the menu was closed and a shortcut chose a
  // row, would otherwise close the new pop-up at its first tick.
  closeRequested = false;
}

void Menu::leaveFrame() {
  if (parent && parent->typeCode() == WindowStack::kTypeCode) {
    static_cast<WindowStack*>(parent)->releaseWindow(this);
  } else {
    removeFromParent();
  }
}

bool Menu::anySubmenuOpen() const {
  for (const SmartReference<MenuItem>& row : items)
    if (row->submenu && row->submenu->isOpen()) return true;
  return false;
}

// Escape, for example, makes the first call, which only sets closeRequested, so the handler can
// finish with the frame still there; the next animateSelf makes the second, which closes. Without
// a frame a call does no more than leave the mark.
void Menu::requestClose() {
  pressed = false;
  if (frame && closeRequested) {
    SmartReference<Control> keep(this);
    UIFrame::scheduleDestroy(frame);
    // Out of the frame's stack at once, so that the frame's deletion does not report a detach
    // to a menu already shown again elsewhere.
    leaveFrame();
    hoveredIndex = -1;
    frame = nullptr;
    // This menu has no frame by now and is still marked, so a submenu closing here does not hand
    // the keys to it but to the control that had them before. A submenu not yet marked is only
    // marked and closes at its own tick.
    for (const SmartReference<MenuItem>& row : items)
      if (row->submenu && row->submenu->isOpen()) row->submenu->requestClose();
    closeRequested = false;
    giveFocusBack();
    // The changes made by the chosen action become one undo step.
    commitHistory(false, false);
    return;
  }
  closeRequested = true;
}

// requestClose clears frame itself, so a detach that arrives after it finds wasOpen false and does
// not hand the focus back a second time.
void Menu::onDetach() {
  closeRequested = false;
  const bool wasOpen = frame != nullptr;
  frame = nullptr;
  if (wasOpen) giveFocusBack();
}

void Menu::giveFocusBack() {
  // Both members are emptied before any early return, so a closed menu does not keep the former
  // focus holders alive.
  SmartReference<Control> back = std::move(focusBefore);
  SmartReference<Control> scope = std::move(scopeBefore);
  // A row's action (or a click elsewhere, or a window shown) that moved or cleared the keys keeps
  // its choice; so does a menu that is open now.
  SmartReference<Control> now = getKeyboardFocus();
  if (!now) return;
  if (now.get() != this) {
    auto* menu = dynamic_cast<Menu*>(now.get());
    if (!menu || menu->isOpen()) return;
  }
  // A submenu closed on its own (Escape) leaves the menu it came from open: that menu takes the
  // keys again, so that the next Escape closes it too. The control that had the keys before the
  // chain opened gets them when the last menu of the chain closes.
  if (parentMenu && parentMenu->isOpen() && !parentMenu->closeRequested) {
    setKeyboardFocus(SmartReference<Control>(parentMenu));
    return;
  }
  // A control that went away while the menu was up (its panel closed) gets nothing back.
  if (back && !frameHoldingControl(back.get())) back = nullptr;
  restoreKeyboardFocus(std::move(back), std::move(scope));
}

// For a submenu row this returns true without firing or closing. With p_fire false the marks still
// change and the menu still closes, but the callback is not run.
bool Menu::activate(int p_index, bool p_fire) {
  // The row is held by reference, so a callback that clears the menu does not destroy the row it
  // is running from.
  SmartReference<MenuItem> row(item(p_index));
  // A separator is never chosen, whatever asks.
  if (!row || row->label.empty() || !isRowEnabled(p_index)) return false;
  if (row->submenu) return true;
  SmartReference<Control> keep(this);
  // Marks change before the callback, so a handler that looks for the checked row finds the new
  // choice. In radio mode choosing the checked row again leaves it checked; otherwise the mark
  // flips.
  if (row->toggles) {
    if (selectMode == 1) {
      for (size_t i = 0; i < items.size(); ++i) items[i]->checked = static_cast<int>(i) == p_index;
    } else {
      row->checked = !row->checked;
    }
  }
  if (p_fire) row->callback.invokeWithSender(this, this);
  requestClose();
  if (onClosed) onClosed();
  // For a row in a submenu, onClosed has already marked the direct parent, so this second call
  // closes it at once, and the marked submenu with it. Menus further up get their first call here
  // and close at their next tick.
  for (Menu* m = parentMenu; m; m = m->parentMenu) m->requestClose();
  return true;
}

// Only y is tested, not x. In a menu 48 high with rows of 16, row 0 covers 32 up to but not
// including 48, so y = 20 falls in row 1. Space left below the last row gives -1.
int Menu::itemAt(float p_localY) const {
  const float H = quad.height();
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& row = *items[i];
    if (H - row.y - row.height <= p_localY && p_localY < H - row.y) return row.label.empty() ? -1 : static_cast<int>(i);
  }
  return -1;
}

void Menu::setHoveredItem(int p_index) {
  // Work is done only when the row changes, so moves within one row do not try to open its submenu
  // again.
  if (p_index == hoveredIndex) return;
  hoveredIndex = p_index;
  if (!item(p_index) || !isRowEnabled(p_index)) return;
  SmartReference<Control> keep(this);
  removeAllChildren();
  MenuItem& row = *items[p_index];
  Menu* sub = row.submenu.get();
  if (!sub || sub->isOpen()) return;
  // A button held here counts as held in the submenu, whose hovered row is then drawn with the
  // pressed skin.
  if (pressed) sub->pressed = true;
  UIFrame* F = frame ? frame : frameHoldingControl(this);
  if (!F) return;
  const float s = F->getDpiScale();
  float sw = 0.0f, sh = 0.0f;
  bool sx = false, sy = false;
  sub->getLayoutSize(sw, sh, sx, sy);
  float top = quad.height() - row.y;
  float ex = 0.0f, ey = top;
  toRoot(this, ex, ey);
  F->guiToScreen(ex, ey);
  // If the submenu would run past the bottom, it is raised until its lower edge meets the row's.
  // With the row's top at 36, a row height of 16 and a submenu of 82, top becomes 102 and the
  // lower edge 20.
  if (F->isBelowWorkArea(ey + s * sh)) top += sh - row.height;
  float x = quad.width(), y = top;
  toRoot(this, x, y);
  F->guiToScreen(x, y);
  int32_t right = 0, bottom = 0;
  F->getWorkAreaExtent(right, bottom);
  if (x + s * sw + 2.0f > static_cast<float>(right)) {
    float ox = 0.0f, oy = 0.0f;
    F->guiToScreen(ox, oy);
    // Without room on the right the submenu goes to the left of the frame: a frame starting at
    // 1700 and a submenu 200 wide at scale 1 give 1500.
    x = ox - s * sw;
  }
  sub->show(x, sub->screenYWithin(F, y));
}

void Menu::animateSelf() {
  if (closeRequested) {
    requestClose();
    return;
  }
  // Going back to -1 also lets drawRow highlight the checked row again when highlightChecked is
  // set.
  if (!isHovered(true) && !anySubmenuOpen()) hoveredIndex = -1;
  if (!frame || frame == UIFrame::topFrame() || anySubmenuOpen()) return;
  UIFrame* top = UIFrame::topFrame();
  // With the parent's frame in front, a submenu stays open as long as the parent's hovered row is
  // the one that owns it. Any other frame in front counts as a click elsewhere and marks this menu
  // for closing.
  if (parentMenu && top && top == parentMenu->frame) {
    const MenuItem* hovered = parentMenu->item(parentMenu->hoveredIndex);
    if (hovered && hovered->submenu.get() == this) return;
  }
  closeRequested = true;
}

void Menu::onMouseDown(MouseButton p_button, float, float, const Input&) {
  if (p_button == LEFT) pressed = true;
}

void Menu::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button != LEFT) return;
  SmartReference<Control> keep(this);
  toLocal(this, p_x, p_y);
  // Over a separator or below the rows itemAt gives -1, activate refuses it and the menu stays
  // open, as it does for a disabled row.
  activate(itemAt(p_y), true);
  pressed = false;
}

void Menu::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  SmartReference<Control> keep(this);
  captureMouse(SmartReference<Control>(this));
  toLocal(this, p_x, p_y);
  setHoveredItem(itemAt(p_y));
  // The hovered row's submenu is spared. Another one is marked by this move and closed by the next
  // move or by its own tick, whichever comes first.
  for (size_t i = 0; i < items.size(); ++i) {
    if (static_cast<int>(i) == hoveredIndex) continue;
    Menu* sub = items[i]->submenu.get();
    if (sub && sub->isOpen()) sub->requestClose();
  }
}

bool Menu::onKeyDown(const Input& p_input) {
  const bool modifiers = p_input.key(Input::KEY_SHIFT).down || p_input.key(Input::KEY_CTRL).down ||
                         p_input.key(Input::KEY_ALT).down || p_input.key(Input::KEY_CMD).down;
  // Escape together with a modifier is not handled, so false is returned and the menu stays open.
  if (!p_input.key(Input::KEY_ESCAPE).down || modifiers) return false;
  requestClose();
  return true;
}

// Neither the enabled check nor whether the menu is open matters here; a disabled row is refused
// later, in activate.
bool Menu::hasShortcutPressed(const Input& p_input) const {
  for (const SmartReference<MenuItem>& row : items) {
    if (row->shortcut.isPressed(p_input)) return true;
    if (row->submenu && row->submenu->hasShortcutPressed(p_input)) return true;
  }
  return false;
}

void Menu::handleShortcut(const Input& p_input) {
  SmartReference<Control> keep(this);
  for (size_t i = 0; i < items.size(); ++i) {
    // The reference keeps the row and its submenu alive if an action clears this menu, and the
    // loop reads the size anew on each turn. A match ends the loop even when activate refuses the
    // row.
    SmartReference<MenuItem> row = items[i];
    if (row->shortcut.isPressed(p_input)) {
      activate(static_cast<int>(i), true);
      return;
    }
    if (row->submenu) row->submenu->handleShortcut(p_input);
  }
}

// Draws with the origin at the row's bottom-left corner, which drawSelf sets up through the
// matrix.
void Menu::drawRow(int p_index, float p_width) {
  const MenuItem& row = *items[p_index];
  const float W = p_width, h = row.height;
  const bool enabled = !row.isEnabled || row.isEnabled(p_index);
  ThemeColor text = enabled ? themeColorGrayCB() : themeColorGray6D();
  if (row.label.empty() && !row.icon) {
    drawImage(separatorSkin.get(), rectQuad(0.0f, 0.0f, W, h));
    return;
  }
  const bool checked = row.checked || (row.isChecked && row.isChecked(p_index));
  // With highlightChecked the checked row carries the highlight in place of a check mark, but
  // gives it up as soon as some row is hovered.
  if (enabled && (p_index == hoveredIndex || (highlightChecked && checked && hoveredIndex == -1))) {
    drawSkin(pressed ? pressedSkin.get() : highlightSkin.get(), rectQuad(0.0f, 0.0f, W, h), highlightSkin.get());
    text = pressed ? themeColorAccent() : themeColorWhiteB();
  }
  const float checkW = imageWidth(checkSkin.get()), checkH = imageHeight(checkSkin.get());
  if (checked && !highlightChecked && checkSkin) {
    const float b = rowIconHeight > 0.0f ? (rowIconHeight + 6.0f) * 0.5f - checkH * 0.5f : 0.0f;
    GUIQuad q = rectQuad(0.0f, b, checkW, b + checkH);
    const ThemeColor& c = p_index == hoveredIndex ? themeColorWhite() : text;
    q.setColour(c.r, c.g, c.b, c.a);
    drawImage(checkSkin.get(), q);
  }
  // The row is laid out from the left: J is the check column, F the icon width, and the label
  // follows. These must agree with getLayoutSize, or labels and shortcuts could overlap.
  const float J = highlightChecked ? 4.0f : checkW;
  const float F = iconWidthOverride > 0.0f ? iconWidthOverride : imageWidth(row.icon.get());
  if (row.icon) {
    const float ih = rowIconHeight > 0.0f ? rowIconHeight : imageHeight(row.icon.get());
    const float x = iconWidthOverride > 0.0f ? J + 1.0f : J;
    const float y = (h - ih) * 0.5f;
    GUIQuad q = rectQuad(x, y, x + F, y + ih);
    q.setColour(text.r, text.g, text.b, text.a);
    if (straightAlphaIcons) GUIDraw::setBlendMode(2);
    drawImage(row.icon.get(), q);
    // Mode 1 is set again at once, whatever was in force before, so the border and text are not
    // drawn in the icon's mode.
    if (straightAlphaIcons) GUIDraw::setBlendMode(1);
    if (iconBorder) {
      // Four strips one unit thick frame the icon: with J = 16 and F = 32 the icon fills 17 to 49,
      // and the side strips lie at 16 and 49.
      drawImage(iconBorderSkin.get(), rectQuad(J, y, J + 1.0f, y + ih));
      drawImage(iconBorderSkin.get(), rectQuad(J + F + 1.0f, y, J + F + 2.0f, y + ih));
      drawImage(iconBorderSkin.get(), rectQuad(J, y - 1.0f, J + F + 2.0f, y));
      drawImage(iconBorderSkin.get(), rectQuad(J, y + ih, J + F + 2.0f, y + ih + 1.0f));
    }
  }
  TextStyle style = textStyle;
  style.setColor(text.r, text.g, text.b, text.a);
  // Centres the text line in an icon row: an icon height of 32 and a text size of 14 give 19 - 8 =
  // 11.
  const float labelY =
      rowIconHeight > 0.0f ? (rowIconHeight + 6.0f) * 0.5f - (textStyle.size + 2.0f) * 0.5f : 1.0f;
  cpr::Mat::push();
  cpr::Mat::translate2D(J + F + (iconWidthOverride > 0.0f ? 2.0f : 0.0f), labelY);
  drawFormattedText(style, " %s", row.label.c_str());
  cpr::Mat::pop();
  if (!row.shortcutText.empty()) {
    cpr::Mat::push();
    // The width of one space stays free at the right edge, the same space getLayoutSize adds when
    // it measures shortcuts.
    cpr::Mat::translate2D(W - measureTextWidth(textStyle, row.shortcutText.c_str()) - measureTextWidth(textStyle, " "),
                          0.0f);
    drawFormattedText(textStyle, "%s", row.shortcutText.c_str());
    cpr::Mat::pop();
  } else if (row.submenu && submenuSkin) {
    drawImage(submenuSkin.get(), rectQuad(W - imageWidth(submenuSkin.get()), 0.0f, W, h));
  }
}

void Menu::drawSelf() {
  if (items.empty() || !GUIDraw::isQuadVisible(quad)) return;
  const float W = quad.width();
  if (shadowSkin) {
    // The shadow reaches three units past the right and bottom edges and is drawn first, so the
    // frame covers the rest of it.
    GUIQuad shadow = rectQuad(quad.left(), quad.bottom() - 3.0f, quad.right() + 3.0f, quad.top());
    drawSkin(shadowSkin.get(), shadow);
  }
  drawSkin(frameSkin.get(), quad);
  for (size_t i = 0; i < items.size(); ++i) {
    cpr::Mat::push();
    // Turns a top measured downwards into a bottom edge measured upwards: in a menu from 0 to 48,
    // the row at y = 16 with height 16 starts at 16.
    cpr::Mat::translate2D(quad.left(), quad.top() - items[i]->y - items[i]->height);
    drawRow(static_cast<int>(i), W);
    cpr::Mat::pop();
  }
}

}  // namespace orvo
