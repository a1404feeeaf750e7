/*
 * Draws a list box whose items carry icons and opens its menu with icons as well. A press accepted
 * by isMenuPress() tries up to three icon sizes on m_menu and then opens it. The closed box reads
 * the chosen item's label and icon from that same menu, so both views share one item list while
 * their icon sizes are set separately.
 */
#include "gui/iconlistbox.h"

#include <cmath>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/theme.h"

namespace orvo {

IconListBox::IconListBox() : ListBox(nullptr) {
  borderSkin = loadControlImageClamped("iconlistboxborder.tga");
  m_menu->setStraightAlphaIcons();
}

IconListBox::~IconListBox() { borderSkin = nullptr; }

void IconListBox::addItem(const char* p_label, SmartReference<TextureResource> p_icon) {
  // The callback holds a plain pointer to the box, so the menu must not run it once the box is
  // gone.
  m_menu->addItem(p_label, [this](Control*) { onItemChosen(); }, {}, true, std::move(p_icon));
}

void IconListBox::setIconSizes(float p_boxWidth, float p_boxHeight, float p_menuWidth, float p_menuHeight) {
  boxIconWidth = p_boxWidth;
  boxIconHeight = p_boxHeight;
  m_menu->setIconSize(p_menuWidth, p_menuHeight);
}

bool IconListBox::tryMenuLayout(int p_candidate, float& r_menuWidth, float& r_menuHeight) {
  // The size is set before the rows are laid out, and the rows before measuring, or the fit would
  // be judged on the previous candidate. The menu keeps this size afterwards, fitting or not.
  m_menu->setIconSize(menuIconWidths[p_candidate], menuIconHeights[p_candidate]);
  m_menu->relayoutItems();
  bool sx = false, sy = false;
  m_menu->getLayoutSize(r_menuWidth, r_menuHeight, sx, sy);
  return fitsBelow(r_menuWidth, r_menuHeight);
}

void IconListBox::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (!isMenuPress(p_button, p_x, p_y)) return;
  SmartReference<Control> keep(this);
  if (!prepareMenuOpen()) return;
  float mw = 0.0f, mh = 0.0f;
  bool below = false;
  // The first candidate that fits wins, so the largest has to be set as 0. If 0 does not fit and 1
  // does, 2 is not tried.
  for (int i = 0; i < 3 && !below; ++i) below = tryMenuLayout(i, mw, mh);
  // After three misses the menu is still laid out for candidate 2, so candidate 1 is applied
  // again; below stays false.
  if (!below) tryMenuLayout(1, mw, mh);
  const float W = quad.width();
  const bool noCaptionArea = menuButtonStyle || compact;
  // With W 200 and a caption of 60.5, the menu is at least ceil(139.5) = 140 wide; without a
  // caption area it is at least 200.
  m_menu->setMinWidth(noCaptionArea ? W : std::ceil(W - captionWidth()));
  float x = noCaptionArea ? 0.0f : captionWidth();
  if (menuAlignment == 1) x = W - mw;
  openMenu(x, below, mh);
}

void IconListBox::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  const float W = quad.width(), H = quad.height();
  const Menu::MenuItem* chosen = m_menu->item(selectedIndex());
  const float c = measureTextWidth(textStyle, text.c_str());
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  const ThemeColor& fill = boxHover && enabled ? themeColorGray6C() : themeColorGray4D();
  GUIQuad q;
  q.setRect(c + 1.0f, 1.0f, W - 1.0f, H - 1.0f);
  q.setColour(fill.r, fill.g, fill.b, 1.0f);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
  q.setRect(c, 0.0f, W, H);
  const ThemeColor& line = themeColorGray26();
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addRectOutline(q, 1.0f, line.r, line.g, line.b, 1.0f);
  GUIDraw::flush();
  ThemeColor T = themeColorGrayCB();
  if (boxHover) {
    T = themeColorWhite();
  } else if (!enabled) {
    T = {0.3f, 0.3f, 0.3f, 0.5f};
  }
  float labelShift = 0.0f;
  if (chosen && chosen->icon) {
    const float s = (H - boxIconHeight) * 0.5f;
    GUIQuad icon;
    icon.setRect(4.0f, s, 4.0f + boxIconWidth, s + boxIconHeight);
    GUIDraw::bindProgram(&chosen->icon->texture(), 0);
    GUIDraw::addQuad(icon);
    GUIDraw::flush();
    if (borderSkin) {
      GUIDraw::setBlendMode(2);
      // Left, right, bottom and top strips, one unit thick, just outside the icon; the last two
      // also cover the corners. An icon 32 wide gets a ring from x 3 to 37.
      const float lines[4][4] = {{3.0f, s, 4.0f, s + boxIconHeight},
                                 {4.0f + boxIconWidth, s, 5.0f + boxIconWidth, s + boxIconHeight},
                                 {3.0f, s - 1.0f, 5.0f + boxIconWidth, s},
                                 {3.0f, s + boxIconHeight, 5.0f + boxIconWidth, s + boxIconHeight + 1.0f}};
      for (const auto& l : lines) {
        GUIQuad b;
        b.setRect(l[0], l[1], l[2], l[3]);
        GUIDraw::bindProgram(&borderSkin->texture(), 0);
        GUIDraw::addQuad(b);
        GUIDraw::flush();
      }
      GUIDraw::setBlendMode(1);
    }
    labelShift = boxIconWidth + 5.0f;
  }
  const float aw = arrow ? static_cast<float>(arrow->desc().width) : 0.0f;
  if (arrow) {
    const float ah = static_cast<float>(arrow->desc().height);
    const ThemeColor& a = boxHover && enabled ? themeColorWhite() : themeColorGrayCB();
    GUIQuad q2;
    const float y = std::floor((H - ah) * 0.5f);
    q2.setRect(W - aw - 13.0f, y, W - 13.0f, y + ah);
    q2.setColour(a.r, a.g, a.b, a.a);
    GUIDraw::bindProgram(&arrow->texture(), 0);
    GUIDraw::addQuad(q2);
    GUIDraw::flush();
  }
  if (chosen && !chosen->label.empty()) {
    TextStyle style = textStyle;
    style.setColor(T.r, T.g, T.b, T.a);
    cpr::Mat::push();
    cpr::Mat::translate2D(c + 3.0f + labelShift, (H - textStyle.size) * 0.5f);
    // The label is passed as an argument, so a percent sign in it is not read as a format.
    drawFormattedText(style, "%s", fitLabel(chosen->label, W - aw - 9.0f).c_str());
    cpr::Mat::pop();
  }
  cpr::Mat::pop();
}

}  // namespace orvo
