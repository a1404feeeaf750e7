// ColorPicker: the colour field of property panels: a swatch in a well frame followed by a
// label. A click attaches the colour picker window (the grayscale picker window for a
// grayscale field) to this field; the context menu copies the colour to the clipboard as
// "#RRGGBB" text plus a "color" payload and pastes a "color" payload back. The colour lives in
// a bound float[3], in the field's own storage, or behind a getter and setter. Also the HSV
// conversions the picker windows use.
#pragma once

#include <string>

#include "core/function.h"
#include "gui/ownedcallback.h"
#include "gui/window.h"
#include "resource/textureresource.h"

namespace orvo {

class ContextMenu;

// What a colour field's colour means, for the picker windows and the screen sampler.
struct ColorSampleSource {
  bool sampleSurface = false;   // the sampler reads the surface (its sample mode 0) rather than the screen
  bool showMapList = false;     // the picker offers the map (channel) list
  bool showSourceList = false;  // the picker offers the "From" list
  bool isSrgb = false;          // the stored colour is sRGB-encoded (the swatch decodes it)
  bool linearGray = false;      // the stored colour is linear (wins over isSrgb and grayscale for display)
  int32_t channel = 2;          // the texture-project channel the colour belongs to; -1 none
  std::string label;            // shown by the sampler in place of the channel's name
};

struct ColorRGBA {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

class ColorPicker : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CPCK");
  // Size of the "color" clipboard payload: four little-endian floats R, G, B, A, sRGB-encoded.
  static constexpr size_t kPayloadSize = 16;

  using Getter = OwnedCallback<void(ColorRGBA&)>;
  using Setter = OwnedCallback<void(const ColorRGBA&, bool, float*)>;
  using MenuExtender = OwnedCallback<void(ContextMenu*)>;

  explicit ColorPicker(const char* p_label = nullptr);
  // A field the picker windows edit closes them first.
  ~ColorPicker() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  // A left release on an enabled field opens (or toggles) its picker window, then runs
  // clickCallback.
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  // "Copy Color", "Paste Color", then whatever contextMenuExtender adds.
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;

  void bindColor(float* p_rgb) { color = p_rgb ? p_rgb : internalColor; }
  // Reads and writes go through the callables from now on (either may be empty); the colour
  // storage returns to the field's own.
  void setAccessors(Getter&& p_getter, Setter&& p_setter);
  bool hasAccessors() const { return bool(getter) || bool(setter); }
  void setGrayscale(bool p_grayscale) { grayscale = p_grayscale; }
  bool isGrayscale() const { return grayscale; }
  void setSampleSource(const ColorSampleSource& p_source) { sampleSource = p_source; }
  const ColorSampleSource& getSampleSource() const { return sampleSource; }
  const float* getColorStorage() const { return color; }

  // The colour with alpha 1; through the getter when there is one.
  ColorRGBA getColor();
  // Writes R, G, B; tells the setter; runs changeCallback when p_notify.
  void setColor(const ColorRGBA& p_color, bool p_notify);
  // Closes the picker windows, opens the one of this field's kind on it and runs
  // clickCallback; true.
  bool activate();
  bool openPicker() { return activate(); }

  // The context menu's rows as commands: the clipboard text and payload of the colour; the
  // payload's colour written when it differs (false when there is no usable payload or it
  // changed nothing).
  void copyColor();
  bool pasteColor();

  Function<void(Control*)> clickCallback;
  Function<void(Control*)> changeCallback;
  // Called by the picker windows after they put back the colour the field had when they opened.
  Function<void(Control*)> cancelCallback;
  MenuExtender contextMenuExtender;

 private:
  void notifyChange();

  ColorSampleSource sampleSource;
  bool grayscale = false;
  float internalColor[3] = {1, 1, 1};
  float* color = internalColor;
  SmartReference<TextureResource> wellSkin;
  Getter getter;
  Setter setter;
};

// Hue in degrees (clamped to 0..360), saturation and value to RGB, and back (a grey gives hue 0
// and saturation 0).
void hsvToRgb(float* r_rgb, const float* p_hsv);
void rgbToHsv(float* r_hsv, const float* p_rgb);

}  // namespace orvo
