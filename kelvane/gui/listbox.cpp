/*
 * Shows a box whose rows live in a Menu and whose chosen row is an index kept in converter(), -1
 * for none. A left press goes through isMenuPress and prepareMenuOpen, then onMouseDown measures
 * the menu and openMenu shows it; rows from addLabel and addValueItem answer through onItemChosen,
 * which stores the index and tells onSelect and onChange. Code selects through selectIndex, as
 * does animateSelf for a changed value. Label, value and drawing look the row up by the stored
 * index, so the rows and the index must change together.
 */
#include "gui/listbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/actionnames.h"
#include "cpr/mat.h"
#include "gui/contextmenu.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/theme.h"
#include "gui/uiframe.h"

namespace orvo {

namespace {

bool isContinuation(char p_byte) { return (static_cast<uint8_t>(p_byte) & 0xC0) == 0x80; }

// Drops the last whole UTF-8 character.
void dropLastChar(std::string& r_text) {
  if (r_text.empty()) return;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte: in 61 C3 A9, at goes from 2 to
  // 1, and erasing from there leaves 61.
  size_t at = r_text.size() - 1;
  while (at > 0 && isContinuation(r_text[at])) --at;
  r_text.erase(at);
}

}  // namespace

ListBox::ListBox(const char* p_caption) : m_menu(new Menu(false)) {
  arrow = loadControlImageClamped("listboxarrow.tga");
  m_menu->setSelectMode(1);
  clearSelection();
  if (p_caption) text = p_caption;
}

ListBox::~ListBox() {
  // A list still open in its frame keeps no row whose callback reaches this box.
  if (m_menu) m_menu->clear();
  contextMenuProvider.reset();
  contextMenuBuilder.reset();
  onSelect.reset();
}

void ListBox::setArrowStyle(int p_style) {
  arrow = loadControlImageClamped(p_style == 1 ? "listboxmenu.tga" : "listboxarrow.tga");
}

// The callback takes the place of onItemChosen, so choosing such a row in the menu stores no index
// and tells neither onSelect nor onChange unless the callback sees to it.
void ListBox::addItem(const char* p_label, const Function<void(Control*)>& p_callback) {
  m_menu->addItem(p_label, p_callback, {}, true, nullptr);
}

void ListBox::addLabel(const char* p_label) {
  addItem(p_label, [this](Control*) { onItemChosen(); });
}

void ListBox::addValueItem(const char* p_label, uint64_t p_value) {
  m_menu->insertItem(p_label, p_value, [this](Control*) { onItemChosen(); }, {}, true, nullptr);
}

void ListBox::clear() {
  m_menu->clear();
  converter().setInt(-1);
}

bool ListBox::selectIndex(int p_index, bool p_fire) {
  if (m_menu->activate(p_index, p_fire)) {
    converter().setInt(p_index);
    return true;
  }
  // A refused index takes the check marks away but leaves the converter's number as it was;
  // clearSelection is what writes -1.
  m_menu->clearChecks();
  return false;
}

// The first row with exactly this label wins, and its index is returned whatever selectIndex
// answers. Without a match, or for null, the result is -1 and the selection stays.
int ListBox::selectName(const char* p_label, bool p_fire) {
  if (!p_label) return -1;
  for (size_t i = 0; i < m_menu->itemCount(); ++i) {
    if (m_menu->item(static_cast<int>(i))->label != p_label) continue;
    selectIndex(static_cast<int>(i), p_fire);
    return static_cast<int>(i);
  }
  return -1;
}

int ListBox::selectValue(uint64_t p_value, bool p_fire) {
  for (size_t i = 0; i < m_menu->itemCount(); ++i) {
    if (m_menu->item(static_cast<int>(i))->value != p_value) continue;
    selectIndex(static_cast<int>(i), p_fire);
    return static_cast<int>(i);
  }
  return -1;
}

void ListBox::clearSelection() {
  converter().setInt(-1);
  m_menu->clearChecks();
}

int ListBox::selectedIndex() { return converter().getInt(); }

std::string ListBox::selectedLabel() {
  const Menu::MenuItem* row = m_menu->item(selectedIndex());
  return row ? row->label : std::string();
}

bool ListBox::selectedValue(uint64_t* r_value) {
  const Menu::MenuItem* row = m_menu->item(selectedIndex());
  if (!row) return false;
  if (r_value) *r_value = row->value;
  return true;
}

float ListBox::widestLabel(const Menu* p_menu, const TextStyle& p_style) {
  if (!p_menu) return 0.0f;
  float widest = 0.0f;
  for (const SmartReference<Menu::MenuItem>& row : p_menu->items) {
    widest = std::max(widest, measureTextWidth(p_style, row->label.c_str()));
    if (row->submenu) widest = std::max(widest, widestLabel(row->submenu.get(), p_style));
  }
  return widest;
}

void ListBox::onItemChosen() {
  // A callback below may drop the last outside reference to this box; keep holds it until the
  // method returns.
  SmartReference<Control> keep(this);
  int chosen = -1;
  for (size_t i = 0; i < m_menu->itemCount(); ++i)
    if (m_menu->item(static_cast<int>(i))->checked) {
      chosen = static_cast<int>(i);
      break;
    }
  if (chosen >= 0) {
    // Runs before the new index is stored, since its first argument is the old one: going from row
    // 2 to row 4 passes (2, 4).
    if (onSelect) onSelect(converter().getInt(), chosen);
    converter().setInt(chosen);
    if (menuButtonStyle) setText(m_menu->item(chosen)->label.c_str());
  }
  if (!undoLabel.empty()) {
    setDefaultActionNameIfNone(undoLabel);
  } else if (parent) {
    parent->recordUndoLabel();
  }
  // Told even when no top-level row is checked, in which case this method has not moved the stored
  // index.
  onChange.invokeWithSender(this, this);
}

void ListBox::animateSelf() {
  // drawSelf already shows the row of a changed value; selectIndex brings the menu's check mark
  // along.
  if (followValue && converter().pollChanged()) selectIndex(converter().getInt(), true);
}

float ListBox::captionWidth() const {
  const float w = measureTextWidth(textStyle, text.c_str());
  return w > 0.0f ? w + 4.0f : 0.0f;
}

bool ListBox::inCaption(float p_x, float p_y) const {
  return 0.0f <= p_x && p_x <= captionWidth() && 0.0f <= p_y && p_y <= quad.height();
}

void ListBox::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_height = height;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
  if (fixedWidth >= 0.0f) {
    r_width = fixedWidth;
    return;
  }
  const float aw = arrow ? static_cast<float>(arrow->desc().width) : 0.0f;
  const float widest = widestLabel(m_menu.get(), textStyle);
  if (compact) {
    r_width = text.empty() ? 35.0f : widest + aw + 4.0f + 12.0f;
    return;
  }
  // With caption 40, widest label 60, text size 12 and arrow 8 this gives 40 + 60 + 2 + 4 + 8 + 4
  // + 12 = 130.
  r_width = measureTextWidth(textStyle, text.c_str()) + widest + std::floor(textStyle.size * 0.2f) +
            (text.empty() ? 0.0f : 4.0f) + aw + 4.0f + 12.0f;
}

bool ListBox::fitsBelow(float p_menuWidth, float p_menuHeight) {
  UIFrame* F = frameHoldingControl(this);
  if (!F) return true;
  // The menu's lower right corner in the parent's space, y up: a box bottom at 200 and a menu 150
  // high give y = 50.
  float x = quad.right() + p_menuWidth, y = quad.bottom() - p_menuHeight;
  if (parent) toRoot(parent, x, y);
  F->guiToScreen(x, y);
  return !F->isBelowWorkArea(y);
}

void ListBox::openMenu(float p_localX, bool p_fitsBelow, float p_menuHeight) {
  UIFrame* F = frameHoldingControl(this);
  if (!F) return;
  // Local y 0 is the box's lower edge. Opening upwards, the menu's top lies its own height above
  // the box: 20 + 150 = 170 for a box 20 high.
  float x = p_localX, y = p_fitsBelow ? 0.0f : quad.height() + p_menuHeight;
  toRoot(this, x, y);
  F->guiToScreen(x, y);
  // Screen y grows downwards, so the maximum keeps the top of a tall menu from rising above the
  // work area.
  m_menu->show(m_menu->screenXWithin(F, x), std::max(y, static_cast<float>(F->getWorkAreaTop())));
}

bool ListBox::isMenuPress(MouseButton p_button, float p_x, float p_y) {
  float lx = p_x, ly = p_y;
  toLocal(this, lx, ly);
  // The caption opens nothing unless the box is compact or a menu button; onMouseMove splits the
  // area the same way for the highlight.
  if (!menuButtonStyle && !compact && inCaption(lx, ly)) return false;
  return p_button == LEFT && enabled;
}

bool ListBox::prepareMenuOpen() {
  if (m_menu->isOpen()) {
    m_menu->requestClose();
    return false;
  }
  // May fill the menu, so the rows are counted only afterwards, and an empty menu is not opened.
  beforeOpen.invokeWithSender(this, this);
  return m_menu->itemCount() != 0;
}

void ListBox::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (!isMenuPress(p_button, p_x, p_y)) return;
  SmartReference<Control> keep(this);
  if (!prepareMenuOpen()) return;
  float mw = 0.0f, mh = 0.0f;
  bool sx = false, sy = false;
  m_menu->getLayoutSize(mw, mh, sx, sy);
  const bool below = fitsBelow(mw, mh);
  const float W = quad.width();
  float x = 0.0f;
  if (menuAlignment == 1) {
    x = W - mw;
  } else if (!compact) {
    x = measureTextWidth(textStyle, text.c_str()) + (text.empty() ? 0.0f : 4.0f);
  }
  m_menu->setMinWidth(compact ? W : std::ceil(W - captionWidth()));
  openMenu(x, below, mh);
}

void ListBox::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  if (m_menu->isOpen()) captureMouse(nullptr);
  if (menuButtonStyle || compact) {
    boxHover = true;
    return;
  }
  toLocal(this, p_x, p_y);
  boxHover = !inCaption(p_x, p_y);
}

void ListBox::setHovered(bool p_hovered) {
  hovered = p_hovered;
  // Entering does not set boxHover, because only onMouseMove knows whether the pointer is on the
  // caption.
  if (!p_hovered) boxHover = false;
}

ContextMenu* ListBox::getContextMenu(float p_x, float p_y, const Input& p_input) {
  if (contextMenuBuilder) return contextMenuBuilder();
  return contextMenuProvider ? contextMenuProvider(p_x, p_y, p_input) : nullptr;
}

std::string ListBox::fitLabel(const std::string& p_label, float p_room) const {
  std::string label = p_label;
  // A negative room means no limit and returns the label whole, while 0 cuts it down to nothing.
  if (p_room < 0.0f) return label;
  while (!label.empty() && measureTextWidth(textStyle, label.c_str()) > p_room) dropLastChar(label);
  return label;
}

void ListBox::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  const float W = quad.width(), H = quad.height(), F = textStyle.size;
  const float cw = compact ? 0.0f : captionWidth();
  const float aw = arrow ? static_cast<float>(arrow->desc().width) : 0.0f;
  const float ah = arrow ? static_cast<float>(arrow->desc().height) : 0.0f;
  const float captionText = measureTextWidth(textStyle, text.c_str());
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  if (!menuButtonStyle) {
    const ThemeColor& fill = boxHover && enabled ? themeColorGray6C() : themeColorGray4D();
    GUIQuad q;
    q.setRect(cw + 1.0f, 1.0f, W - 1.0f, H - 1.0f);
    q.setColour(fill.r, fill.g, fill.b, 1.0f);
    GUIDraw::bindProgram(nullptr, 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
    q.setRect(cw, 0.0f, W, H);
    const ThemeColor& line = themeColorGray26();
    GUIDraw::bindProgram(nullptr, 0);
    GUIDraw::addRectOutline(q, 1.0f, line.r, line.g, line.b, 1.0f);
    GUIDraw::flush();
  }
  ThemeColor tint = boxHover ? themeColorWhite() : themeColorGrayCB();
  if (!enabled) tint = {0.3f, 0.3f, 0.3f, 0.5f};
  if (arrow) {
    GUIQuad q;
    const float y = std::floor((H - ah) * 0.5f);
    q.setRect(W - aw - 6.0f, y, W - 6.0f, y + ah);
    q.setColour(tint.r, tint.g, tint.b, tint.a);
    GUIDraw::bindProgram(&arrow->texture(), 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  const Menu::MenuItem* chosen = m_menu->item(selectedIndex());
  if (!menuButtonStyle && (chosen || !shownText.empty())) {
    // A box 200 wide with an arrow of 8 leaves 183, and a caption of 40 takes 44 more, leaving
    // 139.
    float room = W - aw - 9.0f;
    if (!text.empty()) room -= captionText + 4.0f;
    TextStyle style = textStyle;
    style.setColor(tint.r, tint.g, tint.b, tint.a);
    cpr::Mat::push();
    cpr::Mat::translate2D(cw + 6.0f, (H - F) * 0.5f);
    drawFormattedText(style, "%s", fitLabel(chosen ? chosen->label : shownText, room).c_str());
    cpr::Mat::pop();
  }
  if (!text.empty()) {
    ThemeColor c = themeColorGrayCB();
    if (!enabled) {
      c = themeColorGray6D();
    } else if (boxHover && menuButtonStyle) {
      c = themeColorWhite();
    }
    TextStyle style = textStyle;
    style.setColor(c.r, c.g, c.b, c.a);
    const float x = compact ? 4.0f : 0.0f;
    const float y = !compact && fixedWidth > 0.0f ? 0.0f : (H - F) * 0.5f;
    // Clamped at 0 because fitLabel would return the whole caption for a negative room.
    const std::string caption = menuButtonStyle ? text : fitLabel(text, std::max(0.0f, W - aw - 9.0f));
    cpr::Mat::push();
    cpr::Mat::translate2D(x, y);
    drawFormattedText(style, "%s", caption.c_str());
    cpr::Mat::pop();
  }
  cpr::Mat::pop();
}

}  // namespace orvo
