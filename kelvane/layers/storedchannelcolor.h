// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// StoredChannelColor: the bridge between a colour field and a material surface channel's colour.
// The colour channels (Albedo, Specular, Emissive, ...) keep their colours sRGB-encoded, as their
// maps store them, while a colour field and its picker window work in linear values. A colour
// read for the field is decoded and a colour the field sets is encoded; the colour the field was
// opened on comes back exactly as stored when the field returns to it (a cancelled picker), so
// opening and cancelling never changes a stored colour by a rounding step. Grey fields and the
// other channels hold their values as the field shows them and pass unchanged.
#pragma once

namespace orvo {

class ColorPicker;

class StoredChannelColor {
 public:
  StoredChannelColor() = default;
  // p_channel: the surface channel the field edits; p_grayscaleField: the field edits one grey value.
  StoredChannelColor(int p_channel, bool p_grayscaleField);
  // A colour kept encoded whatever channel it serves (the colours of an ID map as stored).
  static StoredChannelColor encodedColor();

  bool isEncoded() const { return encoded; }
  // The colour the field shows for a stored one.
  void toField(const float p_stored[3], float r_field[3]) const;
  // The stored colour for one the field set: the opening colour as it was stored when the field
  // is back on it, else the field's colour encoded.
  void toStored(const float p_field[3], float r_stored[3]) const;
  // The field opens on this stored colour. The last few openings are kept: a field clicked
  // again while its picker is up re-opens on its edited colour, and the picker's Cancel still
  // returns to the first.
  void open(const float p_stored[3]);

 private:
  static constexpr int kOpenings = 4;
  struct Opening {
    float stored[3];
    float field[3];
  };
  bool encoded = false;
  int openings = 0;  // how many of opened[] are set
  int next = 0;      // the slot the next opening takes
  Opening opened[kOpenings] = {};
};

// Binds a colour field to a channel colour held in three floats (r, g, b) through a
// StoredChannelColor of the channel: the field shows and sets linear values, the floats keep the
// channel's own encoding. The field's grayscale flag is read here: set it first.
void bindStoredChannelColor(ColorPicker& r_picker, float* p_rgb, int p_channel);
// The same for three floats that keep an sRGB-encoded colour on any channel.
void bindEncodedColor(ColorPicker& r_picker, float* p_rgb);

}  // namespace orvo
