/*
 * Shows a colour as a swatch with a label, opens the shared picker window on a click and copies or
 * pastes the colour. The value comes from the getter when one is set and from the storage behind
 * color otherwise; writes go to that storage and, if present, through the setter. On the clipboard
 * the colour travels as sRGB floats, converted from linear by copyColor and back by pasteColor.
 * The two free functions at the end convert between RGB and HSV, with hue in degrees.
 */
#include "gui/colorpicker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "cpr/mat.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/windowregistry.h"
#include "gui/shell.h"
#include "gui/guidraw.h"
#include "gui/pickerwindow.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/uiframe.h"
#include "image/srgb.h"

namespace orvo {

namespace {

constexpr const char* kPayloadType = "color";

// The value getters fill; it keeps what the previous getter left.
ColorRGBA& getterScratch() {
  static ColorRGBA s_value;
  return s_value;
}

// Shifting the bits out makes the layout independent of the host's byte order: 1.0f is 0x3F800000
// and is written 00 00 80 3F. getFloatLE reverses it.
void putFloatLE(uint8_t* r_bytes, float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  for (int i = 0; i < 4; ++i) r_bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

float getFloatLE(const uint8_t* p_bytes) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(p_bytes[i]) << (8 * i);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// The cast truncates, so the small addend lifts a product that rounding left just under a whole
// number. 0.5 gives 127; values outside 0 to 1 are clamped to 0 or 255.
int hexChannel(float p_value) {
  return std::min(255, std::max(0, static_cast<int>(p_value * 255.0f + 0.00001f)));
}

}  // namespace

ColorPicker::ColorPicker(const char* p_label) : Window(nullptr) {
  if (p_label) text = p_label;
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  wellSkin = loadControlImage("colorpickerwell.tga", desc);
}

ColorPicker::~ColorPicker() {
  PickerWindow::closeIfActive(this);
  getter.reset();
  setter.reset();
  contextMenuExtender.reset();
}

void ColorPicker::setAccessors(Getter&& p_getter, Setter&& p_setter) {
  // Points color at the picker's own storage, the array that setColor and pasteColor hand to the
  // setter.
  color = internalColor;
  getter = std::move(p_getter);
  setter = std::move(p_setter);
}

// With a text size of 16, a labelled picker is 18 high and 2 + 36 wide plus the text, the swatch
// being two heights wide; without a label it is 20 high and 22 wide. drawSelf uses the same gap
// and proportions.
void ColorPicker::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  const float F = textStyle.size;
  if (!text.empty()) {
    r_height = F + 2.0f;
    r_width = std::floor(0.125f * F) + 2.0f * r_height + measureTextWidth(textStyle, text.c_str());
  } else {
    r_height = std::floor(1.25f * F);
    r_width = std::floor(0.125f * F) + r_height;
  }
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

void ColorPicker::drawSelf() {
  const float F = textStyle.size;
  const float h = quad.height();
  const float w = text.empty() ? h : 2.0f * h;
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  ColorRGBA c = getColor();
  if ((sampleSource.isSrgb || grayscale) && !sampleSource.linearGray) {
    c.r = srgbToLinear(c.r), c.g = srgbToLinear(c.g), c.b = srgbToLinear(c.b);
  }
  // Colour and alpha are scaled together, so a disabled swatch fades to 30 percent.
  const float k = enabled ? 1.0f : 0.3f;
  GUIQuad swatch = GUIQuad::rect(0.0f, 0.0f, w, h);
  if (grayscale) {
    swatch.setColour(c.r * k, c.r * k, c.r * k, k);
  } else {
    swatch.setColour(c.r * k, c.g * k, c.b * k, k);
  }
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(swatch);
  GUIDraw::flush();
  if (wellSkin) {
    GUIDraw::bindProgram(&wellSkin->texture(), 0);
    GUIDraw::drawNineSlice(GUIQuad::rect(0.0f, 0.0f, w, h), static_cast<int>(wellSkin->desc().width),
                           static_cast<int>(wellSkin->desc().height), false);
    GUIDraw::flush();
  }
  cpr::Mat::translate2D(std::floor(0.125f * F) + w, 0.0f);
  drawFormattedText(textStyle, "%s", text.c_str());
  cpr::Mat::pop();
}

void ColorPicker::onMouseUp(MouseButton p_button, float, float, const Input&) {
  if (p_button != LEFT || !enabled) return;
  // Holds a reference for the rest of the call, as the callback may release the last other one.
  SmartReference<Control> keep(this);
  PickerWindow::togglePicker(this);
  clickCallback.invokeWithSender(this, this);
}

bool ColorPicker::activate() {
  SmartReference<Control> keep(this);
  // Unlike a click, activation closes open pickers before the toggle.
  PickerWindow::closePickers();
  PickerWindow::togglePicker(this);
  clickCallback.invokeWithSender(this, this);
  return true;
}

ColorRGBA ColorPicker::getColor() {
  if (!getter) return ColorRGBA{color[0], color[1], color[2], 1.0f};
  // The scratch value is shared by all pickers; returning a copy keeps a caller's colour from
  // changing at the next call.
  getter(getterScratch());
  return getterScratch();
}

void ColorPicker::setColor(const ColorRGBA& p_color, bool p_notify) {
  // The storage is written before the setter runs, since the setter receives it too. Alpha is not
  // stored; without a getter, getColor reports 1.
  color[0] = p_color.r, color[1] = p_color.g, color[2] = p_color.b;
  if (setter) setter(p_color, p_notify, color);
  if (p_notify) notifyChange();
}

void ColorPicker::notifyChange() { changeCallback.invokeWithSender(this, this); }

void ColorPicker::copyColor() {
  ColorRGBA c = getColor();
  const float srgb[4] = {linearToSrgb(c.r), linearToSrgb(c.g), linearToSrgb(c.b), 1.0f};
  char hex[8];
  std::snprintf(hex, sizeof(hex), "#%02X%02X%02X", hexChannel(srgb[0]), hexChannel(srgb[1]), hexChannel(srgb[2]));
  // The text must go first: copyTextToClipboard empties the clipboard and would wipe the payload
  // if it came second.
  copyTextToClipboard(hex);
  uint8_t bytes[kPayloadSize];
  for (int i = 0; i < 4; ++i) putFloatLE(bytes + 4 * i, srgb[i]);
  CopyPayload payload(kPayloadType);
  payload.stream().write(bytes, kPayloadSize);
  payload.copyToClipboard();
}

bool ColorPicker::pasteColor() {
  std::unique_ptr<PastePayload> payload = pasteFromClipboard(kPayloadType);
  if (!payload) return false;
  // A payload from another program may be cut short: refuse it rather than guess the rest.
  if (payload->bytes().size() < kPayloadSize) {
    logWarning("WARNING: cannot paste color: the clipboard's color is %zu bytes, not %zu", payload->bytes().size(),
               kPayloadSize);
    errorBeep();
    return false;
  }
  const uint8_t* bytes = payload->bytes().data();
  const float rgb[3] = {srgbToLinear(getFloatLE(bytes)), srgbToLinear(getFloatLE(bytes + 4)),
                        srgbToLinear(getFloatLE(bytes + 8))};
  // Nor is a colour taken that is not a number or beyond every float: the field would keep it.
  if (!std::isfinite(rgb[0]) || !std::isfinite(rgb[1]) || !std::isfinite(rgb[2])) {
    logWarning("WARNING: cannot paste color: the clipboard's color is not a number");
    errorBeep();
    return false;
  }
  SmartReference<Control> keep(this);
  if (setter) {
    // A field over accessors shows what its getter reads: the colour goes out through the
    // setter, compared with the shown one. Written to the storage alone it would never be seen.
    const ColorRGBA shown = getColor();
    const float current[3] = {shown.r, shown.g, shown.b};
    // The comparison is bit by bit. An unchanged colour returns false before the undo label and
    // the callback, so pasting the same colour leaves no undo step.
    if (std::memcmp(rgb, current, sizeof(rgb)) == 0) return false;
    std::memcpy(color, rgb, sizeof(rgb));
    setter(ColorRGBA{rgb[0], rgb[1], rgb[2], 1.0f}, true, color);
  } else {
    if (std::memcmp(rgb, color, sizeof(rgb)) == 0) return false;
    std::memcpy(color, rgb, sizeof(rgb));
  }
  recordUndoLabel();
  notifyChange();
  return true;
}

ContextMenu* ColorPicker::getContextMenu(float, float, const Input&) {
  ContextMenu* menu = new ContextMenu;
  SmartReference<Control> self(this);
  // The lambdas hold a counted reference, so the picker stays alive as long as the menu items do.
  menu->addItem("Copy Color", [self](Control*) { static_cast<ColorPicker*>(self.get())->copyColor(); });
  const int paste =
      menu->addItem("Paste Color", [self](Control*) { static_cast<ColorPicker*>(self.get())->pasteColor(); });
  // Looks for a payload of the right type while the menu is built; its length and values are
  // checked later, by pasteColor.
  if (!pasteFromClipboard(kPayloadType)) menu->setItemEnabledCheck(paste, [](int) { return false; });
  if (contextMenuExtender) contextMenuExtender(menu);
  return menu;
}

// C is the spread between the largest and smallest channel, X the middle channel's share, and m
// lifts all three to the wanted value. Hue 90 with s and v 1 gives h 1.5, X 0.5 and the colour
// (0.5, 1, 0). Hue 360 lands in the last branch with X 0, the same red as hue 0.
void hsvToRgb(float* r_rgb, const float* p_hsv) {
  const float h = std::min(360.0f, std::max(0.0f, p_hsv[0])) / 60.0f;
  const float s = p_hsv[1], v = p_hsv[2];
  const float C = v * s;
  const float X = (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f)) * C;
  float r, g, b;
  if (h < 1.0f) {
    r = C, g = X, b = 0.0f;
  } else if (h < 2.0f) {
    r = X, g = C, b = 0.0f;
  } else if (h < 3.0f) {
    r = 0.0f, g = C, b = X;
  } else if (h < 4.0f) {
    r = 0.0f, g = X, b = C;
  } else if (h < 5.0f) {
    r = X, g = 0.0f, b = C;
  } else {
    r = C, g = 0.0f, b = X;
  }
  const float m = v - C;
  r_rgb[0] = r + m, r_rgb[1] = g + m, r_rgb[2] = b + m;
}

void rgbToHsv(float* r_hsv, const float* p_rgb) {
  const float r = p_rgb[0], g = p_rgb[1], b = p_rgb[2];
  const float M = std::max(r, std::max(g, b));
  const float c = M - std::min(r, std::min(g, b));
  float hue = 0.0f, sat = 0.0f;
  // A grey has no spread: hue and saturation stay 0 and the divisions by c and M are skipped.
  if (c != 0.0f) {
    if (r == M) {
      hue = (g - b) / c;
      // Brings hues just below red into range: (1, 0, 0.5) gives -0.5, then 5.5, hence 330
      // degrees.
      if (hue < 0.0f) hue += 6.0f;
    } else if (g == M) {
      hue = (b - r) / c + 2.0f;
    } else {
      hue = (r - g) / c + 4.0f;
    }
    hue *= 60.0f;
    sat = c / M;
  }
  r_hsv[0] = hue, r_hsv[1] = sat, r_hsv[2] = M;
}

}  // namespace orvo
