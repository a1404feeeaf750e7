// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layers/storedchannelcolor.h"

#include <cstring>
#include <memory>

#include "gui/colorpicker.h"

#include "image/srgb.h"
#include "layers/projectchannels.h"

namespace orvo {

StoredChannelColor::StoredChannelColor(int p_channel, bool p_grayscaleField)
    : encoded(isColorChannel(p_channel) && !p_grayscaleField) {}

StoredChannelColor StoredChannelColor::encodedColor() {
  StoredChannelColor link;
  link.encoded = true;
  return link;
}

void StoredChannelColor::toField(const float p_stored[3], float r_field[3]) const {
  for (int i = 0; i < 3; ++i) r_field[i] = encoded ? srgbToLinear(p_stored[i]) : p_stored[i];
}

void StoredChannelColor::toStored(const float p_field[3], float r_stored[3]) const {
  // Bit for bit, as the picker compares colours: decoding and encoding again need not give the
  // stored floats back.
  for (int k = 0; k < openings; ++k) {
    if (std::memcmp(p_field, opened[k].field, sizeof(opened[k].field)) == 0) {
      std::memcpy(r_stored, opened[k].stored, sizeof(opened[k].stored));
      return;
    }
  }
  for (int i = 0; i < 3; ++i) r_stored[i] = encoded ? linearToSrgb(p_field[i]) : p_field[i];
}

void StoredChannelColor::open(const float p_stored[3]) {
  Opening& at = opened[next];
  std::memcpy(at.stored, p_stored, sizeof(at.stored));
  toField(at.stored, at.field);
  next = (next + 1) % kOpenings;
  if (openings < kOpenings) ++openings;
}

namespace {

void bindThrough(ColorPicker& r_picker, float* p_rgb, std::shared_ptr<StoredChannelColor> p_link) {
  ColorPicker::Getter getter;
  getter.set([p_rgb, p_link](ColorRGBA& r_color) {
    float shown[3];
    p_link->toField(p_rgb, shown);
    r_color.r = shown[0], r_color.g = shown[1], r_color.b = shown[2], r_color.a = 1.0f;
  });
  ColorPicker::Setter setter;
  setter.set([p_rgb, p_link](const ColorRGBA& p_color, bool, float*) {
    const float picked[3] = {p_color.r, p_color.g, p_color.b};
    p_link->toStored(picked, p_rgb);
  });
  r_picker.setAccessors(std::move(getter), std::move(setter));
  // The colour the picker window opened on, to give it back as stored on a cancel.
  // A field whose accessors were let go no longer reads the floats.
  r_picker.clickCallback = [p_rgb, p_link](Control* p_sender) {
    auto* field = dynamic_cast<ColorPicker*>(p_sender);
    if (!field || field->hasAccessors()) p_link->open(p_rgb);
  };
}

}  // namespace

void bindStoredChannelColor(ColorPicker& r_picker, float* p_rgb, int p_channel) {
  bindThrough(r_picker, p_rgb, std::make_shared<StoredChannelColor>(p_channel, r_picker.isGrayscale()));
}

void bindEncodedColor(ColorPicker& r_picker, float* p_rgb) {
  bindThrough(r_picker, p_rgb, std::make_shared<StoredChannelColor>(StoredChannelColor::encodedColor()));
}

}  // namespace orvo
