// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "gui/channelselector.h"

#include <cmath>

#include "core/actionnames.h"
#include "cpr/mat.h"
#include "gui/autowindow.h"
#include "gui/drawer.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/theme.h"
#include "material/materialchannels.h"

namespace orvo {

namespace {

// Takes only the theme colour's red, green and blue; the quad is always opaque.
void setQuadColor(GUIQuad& r_quad, const ThemeColor& p_color) { r_quad.setColour(p_color.r, p_color.g, p_color.b, 1.0f); }

}  // namespace

ChannelSelector::ChannelSelector() : Window("Channel Selector") {
  quad = GUIQuad::rect(0, 0, 250, 64);
}

ChannelSelector::~ChannelSelector() = default;

void ChannelSelector::setMask(uint32_t p_mask) {
  if (p_mask == currentMask) return;
  currentMask = p_mask;
  // The target gets only the allowed bits while currentMask keeps the rest, so a channel allowed
  // again later regains its state. With allowedMask 0x0F, a mask of 0x35 is stored whole and the
  // target receives 0x05.
  if (target) *target = currentMask & allowedMask;
}

GUIQuad ChannelSelector::cellRect(int p_channel) const {
  GUIQuad empty = GUIQuad::rect(0, 0, 0, 0);
  if (p_channel < 0 || p_channel >= MATERIAL_SURFACE_CHANNELS || !((allowedMask >> p_channel) & 1u)) return empty;
  // n counts the allowed channels that come earlier in display order, so channels that are not
  // allowed leave no holes in the grid.
  int n = 0;
  const int* order = channelDisplayOrder();
  for (int i = 0; i < MATERIAL_SURFACE_CHANNELS && order[i] != p_channel; ++i)
    if ((allowedMask >> order[i]) & 1u) ++n;
  const float width = quad.width(), height = quad.height();
  // 24 is the two side margins of 6 plus three gaps of 4. At 250 by 64 a button is 56.5 wide; the
  // sixth allowed channel (n = 5) lands in the second row, second column, with x from 66.5 to 123
  // and y from 6 to 30.
  const float b = (width - 24.0f) / 4.0f;
  const float x = (b + 4.0f) * float(n % 4) + 6.0f;
  const float top = height - (6.0f + 28.0f * float(n / 4));
  return GUIQuad::rect(x, top - 24.0f, x + b, top);
}

int ChannelSelector::channelAt(float p_x, float p_y) const {
  for (int c = 0; c < MATERIAL_SURFACE_CHANNELS; ++c) {
    if (!((allowedMask >> c) & 1u)) continue;
    const GUIQuad cell = cellRect(c);
    if (p_x >= cell.left() && p_x <= cell.right() && p_y >= cell.bottom() && p_y <= cell.top()) return c;
  }
  // The margins and the gaps between buttons belong to no channel.
  return -1;
}

const char* ChannelSelector::labelFor(int p_channel) {
  const float width = cellRect(p_channel).width();
  const char* full = channelName(p_channel);
  return measureTextWidth(textStyle, full) > width - 4.0f ? channelShortName(p_channel) : full;
}

void ChannelSelector::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  const int k = __builtin_popcount(allowedMask & ALL_CHANNELS_MASK);
  r_width = quad.width();
  // Integer division gives the number of rows after the first: 4 channels need 34, 5 need 62 and
  // 24 need 174. No channels still gives 34, as -1 / 4 is 0.
  r_height = float((k - 1) / 4 * 28 + 34);
  r_stretchX = true;
  r_stretchY = false;
}

void ChannelSelector::drawSelf() {
  Window::drawSelf();
  const int* order = channelDisplayOrder();
  const float ox = quad.left(), oy = quad.bottom();
  // The button backgrounds are drawn first, without a texture, and the labels in a second pass, so
  // that no background covers a label.
  GUIDraw::bindProgram(nullptr, 0);
  int batched = 0;
  for (int i = 0; i < MATERIAL_SURFACE_CHANNELS; ++i) {
    const int c = order[i];
    if (!((allowedMask >> c) & 1u)) continue;
    GUIQuad cell = cellRect(c);
    cell.translate(ox, oy);
    const bool on = (getMask() >> c) & 1u;
    // The pressed look ends once a drag has switched something, so the button then shows its new
    // state.
    setQuadColor(cell, c == pressed && !dragged ? themeColorGray26() : (on ? themeColorGray6C() : themeColorGray4D()));
    if (c == hovered) cell.inflate(1.0f);
    GUIDraw::addQuad(cell);
    if (++batched == 16) {
      GUIDraw::flush();
      batched = 0;
    }
  }
  GUIDraw::flush();
  GUIDraw::setBlendMode(1);
  for (int i = 0; i < MATERIAL_SURFACE_CHANNELS; ++i) {
    const int c = order[i];
    if (!((allowedMask >> c) & 1u)) continue;
    const GUIQuad cell = cellRect(c);
    const char* label = labelFor(c);
    const float textWidth = measureTextWidth(textStyle, label);
    const float x = std::floor(ox + (cell.left() + cell.right()) * 0.5f - textWidth * 0.5f);
    const float y = std::floor(oy + (cell.bottom() + cell.top()) * 0.5f - textStyle.size * 0.5f);
    TextStyle style = textStyle;
    if (enabled) {
      const bool bright = ((getMask() >> c) & 1u) || c == hovered;
      const ThemeColor& color = bright ? themeColorWhite() : themeColorGrayCB();
      style.setColor(color.r, color.g, color.b, 1.0f);
    } else {
      style.setAlpha(textStyle.getColor()[3] * 0.5f);
    }
    cpr::Mat::push();
    cpr::Mat::translate2D(x, y);
    drawFormattedText(style, "%s", label);
    cpr::Mat::pop();
  }
}

// Changes currentMask only; the owner's mask is written on release.
void ChannelSelector::switchChannel(int p_channel, bool p_on) {
  if (p_channel < 0 || p_channel >= MATERIAL_SURFACE_CHANNELS) return;
  if (p_on)
    currentMask |= 1u << p_channel;
  else
    currentMask &= ~(1u << p_channel);
}

void ChannelSelector::endPress() {
  pressed = -1;
  dragEnables = dragDisables = dragged = false;
}

void ChannelSelector::onMouseDown(MouseButton, float p_x, float p_y, const Input&) {
  toLocal(this, p_x, p_y);
  // Both are set, so a release without any move in between still counts as being on the pressed
  // button.
  hovered = pressed = channelAt(p_x, p_y);
  dragEnables = dragDisables = dragged = false;
}

void ChannelSelector::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  toLocal(this, p_x, p_y);
  hovered = channelAt(p_x, p_y);
}

void ChannelSelector::setHovered(bool p_hovered) {
  Window::setHovered(p_hovered);
  if (!p_hovered) hovered = -1;
}

void ChannelSelector::onMouseDrag(MouseButton, float p_x, float p_y, float, float, const Input&) {
  toLocal(this, p_x, p_y);
  const int c = channelAt(p_x, p_y);
  hovered = c;
  // The drag starts when the pointer leaves the pressed button, even into a gap. That button is
  // switched first, and its old state fixes the direction for the whole drag: starting on a
  // channel that is on turns off each further button reached.
  if (c != pressed && pressed >= 0 && !dragEnables && !dragDisables) {
    if ((getMask() >> pressed) & 1u) {
      dragDisables = true;
      switchChannel(pressed, false);
    } else {
      dragEnables = true;
      switchChannel(pressed, true);
    }
    dragged = true;
  }
  // Setting a channel twice changes nothing, so passing over a button again does not flip it back.
  // The pressed button is left out because it was switched when the drag started.
  if (c != pressed && c >= 0 && (dragEnables || dragDisables)) {
    switchChannel(c, dragEnables);
    dragged = true;
  }
}

void ChannelSelector::onMouseUp(MouseButton, float, float, const Input& p_input) {
  const char* label = nullptr;
  // Tested first: a drag that ends back on the pressed button must not be taken for a click, which
  // would switch that channel again.
  if (dragged) {
    label = dragEnables ? "Enable Channels" : "Disable Channels";
  } else if (pressed != hovered || pressed < 0) {
    // A press in a gap, or a release away from the pressed button without a drag, changes nothing
    // and calls nobody.
    endPress();
    return;
  } else if (p_input.key(Input::KEY_ALT).down) {
    // Replaces the whole mask, so the stored bits of channels that are not allowed are lost too.
    currentMask = 1u << pressed;
    label = "Isolate Channel";
  } else if ((getMask() >> pressed) & 1u) {
    switchChannel(pressed, false);
    label = "Disable Channel";
  } else {
    switchChannel(pressed, true);
    label = "Enable Channel";
  }
  setUndoLabel(label);
  setPendingActionNameIfNone(label);
  // Written before onChange runs, so the callback already finds the new mask in the owner's
  // variable.
  if (target) *target = currentMask & allowedMask;
  onChange();
  endPress();
}

Drawer* createActiveMapsDrawer(uint32_t* p_mask, AutoWindow* p_parent, uint32_t p_allowed,
                               const Function<void()>& p_callback) {
  SmartReference<Drawer> drawer(new Drawer("Active Maps"));
  SmartReference<ChannelSelector> selector(new ChannelSelector());
  // The selector keeps this pointer and writes through it on later clicks, so the mask must
  // outlive the selector. A null pointer leaves the selector with all its channels on.
  selector->target = p_mask;
  selector->allowedMask = p_allowed;
  if (p_mask && *p_mask != selector->currentMask) {
    selector->currentMask = *p_mask;
    *p_mask &= p_allowed;
  }
  selector->onChange = p_callback;
  // The selector reports its own quad's width as its layout width, so it needs a size before the
  // content is laid out.
  selector->setQuad(GUIQuad::rect(0, 0, 250, 64));
  // The drawer's content is a layout window; the selector is its only item.
  SmartReference<AutoWindow> content(new AutoWindow());
  content->add(SmartReference<Control>(selector.get()));
  content->layout();
  drawer->setContent(std::move(content));
  if (p_parent) {
    p_parent->add(SmartReference<Control>(drawer.get()));
    p_parent->add(nullptr);
  }
  return drawer.get();
}

}  // namespace orvo
