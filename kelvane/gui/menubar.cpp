/*
 * Lays menu titles side by side and turns pointer positions into opening and closing their menus.
 * Presses, drags and moves arrive in root space and go through trackPointer, which finds the title
 * under the point and hands it to openEntry. Drags and moves are passed on only while a menu of
 * the bar is open, so hovering alone opens nothing. Each entry keeps the width measured when it
 * was added, and layout, hit testing and drawing share it.
 */
#include "gui/menubar.h"

#include <cmath>

#include "cpr/mat.h"
#include "gui/contextmenu.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/uiframe.h"

namespace orvo {

MenuBar::MenuBar() {
  background = loadControlImageSRGB("menubar.tga");
  highlight = loadControlImageSRGB("menuhighlight.tga");
}

MenuBar::~MenuBar() {
  entries.clear();
  background = highlight = nullptr;
}

Menu* MenuBar::addMenu(const char* p_name) {
  Entry entry;
  entry.menu = new Menu(false);
  entry.menu->setText(p_name);
  // Each title starts where the previous one ends: widths of 50 and 40 give x values of 0 and 50,
  // and a third title would start at 90.
  entry.x = entries.empty() ? 0.0f : entries.back().x + entries.back().width;
  // The width of two underscores is the padding; drawSelf centres the menu's current text in this
  // stored width.
  entry.width = measureTextWidth(textStyle, p_name ? p_name : "") + measureTextWidth(textStyle, "__");
  entries.push_back(entry);
  return entries.back().menu.get();
}

bool MenuBar::anyMenuOpen() const {
  for (const Entry& e : entries)
    if (e.menu->isOpen()) return true;
  return false;
}

bool MenuBar::isEntryOpen(const Menu* p_menu) const {
  for (const Entry& e : entries)
    if (e.menu.get() == p_menu && e.menu->isOpen()) return true;
  return false;
}

void MenuBar::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  float width = 0.0f;
  for (const Entry& e : entries) width += e.width;
  r_width = std::ceil(width);
  r_height = background ? static_cast<float>(background->desc().height) : 0.0f;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

void MenuBar::trackPointer(float p_x, float p_y, bool p_click) {
  toParentLocal(p_x, p_y);
  if (!quad.contains(p_x, p_y)) return;
  const float x = p_x - quad.left();
  for (Entry& e : entries) {
    // The left edge is excluded and the right one included, so neighbours never share a point:
    // with entries at 0 to 50 and 50 to 90, x = 50 belongs to the first.
    if (!(e.x < x && x <= e.x + e.width)) continue;
    if (p_click && e.menu->isOpen()) {
      e.menu->requestClose();
      return;
    }
    openEntry(e);
    return;
  }
}

void MenuBar::openEntry(Entry& p_entry) {
  if (p_entry.menu->isOpen()) return;
  UIFrame* frame = frameHoldingControl(this);
  if (!frame) return;
  float x = quad.left() + p_entry.x, y = quad.bottom();
  float tx = x, ty = quad.top();
  if (parent) toRoot(parent, x, y), toRoot(parent, tx, ty);
  frame->guiToScreen(x, y);
  frame->guiToScreen(tx, ty);
  // A reference of its own keeps the menu alive even if a call below changes entries and p_entry
  // goes with it.
  SmartReference<Menu> menu = p_entry.menu;
  // A menu that would run past the work area's bottom opens above the bar instead, so it does
  // not cover the title the button went down on.
  float w = 0.0f, h = 0.0f;
  menu->popupSize(w, h);
  int32_t right = 0, bottom = 0;
  frame->getWorkAreaExtent(right, bottom);
  // Screen y grows downward and h is unscaled. With y = 1000, scale 2, h = 150 and bottom = 1200
  // the menu would end at 1300, so its top goes 300 above the bar's top edge.
  if (y + frame->getDpiScale() * h > static_cast<float>(bottom)) y = ty - frame->getDpiScale() * h;
  menu->show(menu->screenXWithin(frame, x), menu->screenYWithin(frame, y));
}

void MenuBar::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button != LEFT) return;
  UIFrame* main = UIFrame::getMainFrame();
  if (main && (main->isMoving() || main->isResizing())) return;
  SmartReference<Control> keep(this);
  trackPointer(p_x, p_y, true);
}

void MenuBar::onMouseDrag(MouseButton, float p_x, float p_y, float, float, const Input&) {
  if (!anyMenuOpen()) return;
  SmartReference<Control> keep(this);
  trackPointer(p_x, p_y, false);
}

void MenuBar::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  if (!anyMenuOpen()) return;
  SmartReference<Control> keep(this);
  trackPointer(p_x, p_y, false);
}

void MenuBar::handleShortcut(const Input& p_input) {
  SmartReference<Control> keep(this);
  // Iterating over a copy keeps the loop and its menus valid if a shortcut's action adds or
  // removes entries.
  const std::vector<Entry> list = entries;
  for (const Entry& e : list) e.menu->handleShortcut(p_input);
}

bool MenuBar::hasShortcutPressed(const Input& p_input) const {
  for (const Entry& e : entries)
    if (e.menu && e.menu->hasShortcutPressed(p_input)) return true;
  return false;
}

void MenuBar::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  if (background) {
    GUIDraw::bindProgram(&background->texture(), 0);
    GUIDraw::drawNineSlice(quad, static_cast<int>(background->desc().width), static_cast<int>(background->desc().height),
                           true);
    GUIDraw::flush();
  }
  const float H = quad.height();
  // The origin starts at the bar's bottom left corner and moves right by each entry's width, so
  // the inner push and pop must balance or the later titles shift.
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  for (const Entry& e : entries) {
    if (e.menu->isOpen() && highlight) {
      GUIQuad q;
      q.setRect(0.0f, 0.0f, e.width, H);
      GUIDraw::bindProgram(&highlight->texture(), 0);
      GUIDraw::drawNineSlice(q, static_cast<int>(highlight->desc().width), static_cast<int>(highlight->desc().height),
                             true);
      GUIDraw::flush();
    }
    const char* title = e.menu->getText();
    cpr::Mat::push();
    cpr::Mat::translate2D(std::floor((e.width - measureTextWidth(textStyle, title)) * 0.5f), (H - textStyle.size) * 0.5f);
    drawFormattedText(textStyle, "%s", title);
    cpr::Mat::pop();
    cpr::Mat::translate2D(e.width, 0.0f);
  }
  cpr::Mat::pop();
}

}  // namespace orvo
