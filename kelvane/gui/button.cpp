/*
 * Draws a skinned push button and turns a left press and release, or its shortcut, into one
 * callback. The mouse handlers share the pressed flag: a press sets it, a drag updates it, and a
 * release clicks only if it is still set. Both routes end in click(), which records the undo label
 * before the callback runs. Drawing reads the same flag, with hover, highlight and enabled, to
 * choose the skin and colours.
 */
#include "gui/button.h"

#include <algorithm>
#include <cmath>

#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/theme.h"
#include "cpr/mat.h"

namespace orvo {

Button::Button(const char* p_label) {
  const char* normal[2] = {"button.tga", "buttonminimal.tga"};
  const char* hover[2] = {"buttonhover.tga", "buttonminimalhover.tga"};
  const char* down[2] = {"buttonpressed.tga", "buttonminimalpressed.tga"};
  // Index 0 is the ordinary skin and index 1 the minimal one; drawSelf picks index 1 only for a
  // button with an icon and no text.
  for (int i = 0; i < 2; ++i) {
    skinNormal[i] = loadControlImageClamped(normal[i]);
    skinHover[i] = loadControlImageClamped(hover[i]);
    skinPressed[i] = loadControlImageClamped(down[i]);
  }
  if (p_label) text = p_label;
}

Button::~Button() {
  icon = nullptr;
  for (int i = 0; i < 2; ++i) skinNormal[i] = skinHover[i] = skinPressed[i] = nullptr;
}

void Button::setIconMargins(float p_left, float p_right, float p_top, float p_bottom) {
  iconMargins[0] = p_left;
  iconMargins[1] = p_right;
  iconMargins[2] = p_top;
  iconMargins[3] = p_bottom;
}

void Button::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  const float F = textStyle.size;
  const float T = measureTextWidth(textStyle, text.c_str());
  r_stretchX = stretchX;
  r_stretchY = stretchY;
  if (!icon) {
    // With text size 16 and a label 40 wide, the button is 24 high and 64 wide, or 20 high and 60
    // wide when compact.
    r_height = compact ? std::floor(F + 4.0f) : std::floor(1.5f * F);
    r_width = std::floor(T + r_height);
    return;
  }
  const float iw = static_cast<float>(icon->desc().width), ih = static_cast<float>(icon->desc().height);
  const bool label = !text.empty();
  if (!compact) {
    r_height = label ? std::floor(std::max(ih, 1.5f * F)) : ih;
    r_width = label ? std::floor(iw + T + F) : iw;
  } else {
    r_height = std::floor(std::max(ih, F) + 4.0f);
    r_width = label ? std::floor(iw + T + F) : iw + 8.0f;
  }
  // Reached only with an icon, so the margins never widen a button that has just a label.
  r_width += iconMargins[0] + iconMargins[1];
  r_height += iconMargins[2] + iconMargins[3];
}

void Button::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  const int look = icon && text.empty() ? 1 : 0;
  if (!flat) {
    TextureResource* skin = skinNormal[look].get();
    if (enabled) {
      if (pressed) {
        skin = skinPressed[look].get();
      } else if (isHovered(true)) {
        skin = skinHover[look].get();
      }
    }
    if (skin) {
      GUIQuad q = quad;
      if (!enabled) q.setColour(0.5f, 0.5f, 0.5f, 0.5f);
      GUIDraw::bindProgram(&skin->texture(), 0);
      GUIDraw::drawNineSlice(q, static_cast<int>(skin->desc().width), static_cast<int>(skin->desc().height), true);
      GUIDraw::flush();
    }
  }
  // C colours the icon and, at half alpha, the label; a disabled button ignores it and uses dimmed
  // colours below.
  const float* own = textStyle.getColor();
  float C[4] = {own[0], own[1], own[2], own[3]};
  if (pressed || highlighted) {
    const ThemeColor& a = themeColorAccent();
    C[0] = a.r, C[1] = a.g, C[2] = a.b, C[3] = a.a;
  } else if (isHovered(true)) {
    const ThemeColor& w = themeColorWhite();
    C[0] = w.r, C[1] = w.g, C[2] = w.b, C[3] = w.a;
  }
  const float F = textStyle.size;
  const float T = measureTextWidth(textStyle, text.c_str());
  const float g = T > 0.0f ? 4.0f : 0.0f;
  const float iw = icon ? static_cast<float>(icon->desc().width) : 0.0f;
  const float ih = icon ? static_cast<float>(icon->desc().height) : 0.0f;
  const float B = icon ? iw + iconMargins[0] + iconMargins[1] + g : 0.0f;
  // Centres icon and label as one group. With a label 40 wide, an icon 16 wide and no margins, B
  // is 20, so the label starts 10 left of the centre and the icon 30 left, and the group ends 30
  // right of it.
  const float x = std::floor((quad.left() + quad.right()) * 0.5f - (T - B) * 0.5f);
  const float y = std::floor((quad.top() + quad.bottom()) * 0.5f - F * 0.5f);

  GUIDraw::setBlendMode(1);
  cpr::Mat::push();
  cpr::Mat::translate2D(x, y);
  TextStyle style = textStyle;
  if (enabled) {
    style.setColor(C[0], C[1], C[2], 0.5f);
  } else {
    style.setColor(own[0] * 0.5f, own[1] * 0.5f, own[2] * 0.5f, 1.0f);
  }
  drawFormattedText(style, "%s", text.c_str());
  cpr::Mat::pop();

  if (icon) {
    if (!iconPremultiplied) GUIDraw::setBlendMode(2);
    GUIDraw::bindProgram(&icon->texture(), 0);
    GUIQuad q;
    const float x0 = x - (iw + iconMargins[1] + g);
    const float y0 = std::floor((quad.top() + quad.bottom()) * 0.5f - ih * 0.5f);
    q.setRect(x0, y0, x0 + iw, y0 + ih);
    if (enabled) {
      q.setColour(C);
    } else {
      q.setColour(0.3f, 0.3f, 0.3f, 0.5f);
    }
    GUIDraw::addQuad(q);
    GUIDraw::flush();
    // Puts back the mode set before the label, so a straight-alpha icon does not change how later
    // controls blend.
    if (!iconPremultiplied) GUIDraw::setBlendMode(1);
  }
}

void Button::onMouseDown(MouseButton p_button, float, float, const Input&) {
  if (p_button == LEFT && enabled) pressed = true;
}

void Button::onMouseDrag(MouseButton p_button, float p_x, float p_y, float, float, const Input&) {
  if (p_button != LEFT) return;
  // The quad is in the parent's space, so the pointer must be converted before the comparison.
  toParentLocal(p_x, p_y);
  pressed = quad.left() <= p_x && p_x <= quad.right() && quad.bottom() <= p_y && p_y <= quad.top();
}

void Button::onMouseUp(MouseButton p_button, float, float, const Input&) {
  if (p_button != LEFT || !pressed) return;
  pressed = false;
  // Tested again here because the button may have been disabled since the press; pressed is
  // cleared either way.
  if (enabled) click();
}

void Button::handleShortcut(const Input& p_input) {
  if (shortcut.isPressed(p_input)) click();
}

void Button::click() {
  // Holds a reference to the button, so a callback that removes it from its panel cannot destroy
  // it during the call.
  SmartReference<Control> keep(this);
  recordUndoLabel();
  clickCallback.invokeWithSender(this, this);
}

}  // namespace orvo
