/*
 * Draws a box image with a label beside it and flips a boolean through converter(), which is the
 * state drawn as well. A left release over the control and the shortcut both lead to toggle(), and
 * both need the control enabled. The pressed flag only selects the pressed image; toggle() does
 * not read it.
 */
#include "gui/checkbox.h"

#include <cmath>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/theme.h"

namespace orvo {

CheckBox::CheckBox(const char* p_label) {
  // Unchecked and checked images alternate, in the order normal, hover, pressed; drawSelf computes
  // its index from this order.
  const char* names[6] = {"checkbox.tga",      "checkboxchecked.tga", "checkboxhover.tga", "checkboxhoverchecked.tga",
                          "checkboxpress.tga", "checkboxpresschecked.tga"};
  for (int i = 0; i < 6; ++i) skins[i] = loadControlImageSRGB(names[i]);
  if (p_label) text = p_label;
}

CheckBox::~CheckBox() {
  contextMenuProvider.reset();
  contextMenuBuilder.reset();
  for (SmartReference<TextureResource>& skin : skins) skin = nullptr;
}

void CheckBox::setUncheckedColor(float p_r, float p_g, float p_b, float p_a) {
  uncheckedColor[0] = p_r, uncheckedColor[1] = p_g, uncheckedColor[2] = p_b, uncheckedColor[3] = p_a;
}

void CheckBox::setCheckedColor(float p_r, float p_g, float p_b, float p_a) {
  checkedColor[0] = p_r, checkedColor[1] = p_g, checkedColor[2] = p_b, checkedColor[3] = p_a;
}

void CheckBox::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  const float F = textStyle.size;
  // Measured from the first image, while drawSelf places the label by the image it shows, so the
  // label stays put only if the six share one width.
  const float iw = skins[0] ? static_cast<float>(skins[0]->desc().width) : 0.0f;
  r_height = F;
  r_width = std::floor(0.15f * F) + iw + measureTextWidth(textStyle, text.c_str());
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

void CheckBox::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  const bool checked = isChecked();
  int index = 0;
  // The pressed image needs the pointer over the box as well: pressed, hovered and checked gives 4
  // + 1 = 5, and moving off while still holding gives 1.
  if (enabled && isHovered(true)) index = pressed ? 4 : 2;
  TextureResource* image = skins[index + (checked ? 1 : 0)].get();
  const float F = textStyle.size;
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  float iw = 0.0f;
  if (image) {
    iw = static_cast<float>(image->desc().width);
    const float ih = static_cast<float>(image->desc().height);
    // Centres the image vertically: one 16 high in a quad 20 high starts 2 above the bottom.
    const float g = (quad.height() - ih) * 0.5f;
    GUIQuad q;
    q.setRect(0.0f, g, iw, g + ih);
    if (!enabled) {
      q.setColour(0.5f, 0.5f, 0.5f, 0.5f);
    } else {
      q.setColour(checked ? checkedColor : uncheckedColor);
    }
    GUIDraw::bindProgram(&image->texture(), 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  cpr::Mat::translate2D(std::floor(0.15f * F) + iw, 0.0f);
  TextStyle style = textStyle;
  if (!enabled) {
    const ThemeColor& c = themeColorGray6D();
    style.setColor(c.r, c.g, c.b, c.a);
  }
  drawFormattedText(style, "%s", text.c_str());
  cpr::Mat::pop();
}

void CheckBox::onMouseDown(MouseButton p_button, float, float, const Input&) {
  if (p_button == LEFT) pressed = true;
}

void CheckBox::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button != LEFT) return;
  // Cleared before the enabled test, so a box disabled while held does not stay pressed.
  pressed = false;
  if (!enabled) return;
  toParentLocal(p_x, p_y);
  if (quad.contains(p_x, p_y)) toggle();
}

void CheckBox::handleShortcut(const Input& p_input) {
  if (enabled && shortcut.isPressed(p_input)) toggle();
}

ContextMenu* CheckBox::getContextMenu(float p_x, float p_y, const Input& p_input) {
  // A builder, when set, has the last word: if it returns null, the provider is not asked.
  if (contextMenuBuilder) return contextMenuBuilder();
  return contextMenuProvider ? contextMenuProvider(p_x, p_y, p_input) : nullptr;
}

void CheckBox::toggle() {
  // Keeps the box alive if the callback drops the last other reference to it.
  SmartReference<Control> keep(this);
  recordUndoLabel();
  // The value changes after the undo label is recorded and before the callback, which therefore
  // reads the new state.
  converter().setBool(!converter().getBool());
  clickCallback.invokeWithSender(this, this);
}

}  // namespace orvo
