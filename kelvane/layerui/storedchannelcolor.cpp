// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layerui/storedchannelcolor.h"

#include <cstring>

#include "image/srgb.h"
#include "layers/projectchannels.h"

namespace orvo {

// Fixed for the object's life: a colour channel shown in a grayscale field passes its values
// through unchanged, like a non-colour channel.
StoredChannelColor::StoredChannelColor(int p_channel, bool p_grayscaleField)
    : encoded(isColorChannel(p_channel) && !p_grayscaleField) {}

void StoredChannelColor::toField(const float p_stored[3], float r_field[3]) const {
  for (int i = 0; i < 3; ++i) r_field[i] = encoded ? srgbToLinear(p_stored[i]) : p_stored[i];
}

void StoredChannelColor::toStored(const float p_field[3], float r_stored[3]) const {
  // Bit for bit, as the picker compares colours: decoding and encoding again need not give the
  // stored floats back.
  for (int k = 0; k < openings; ++k) {
    // Stays exact while the field is untouched; one changed bit sends the colour through the
    // conversion below.
    if (std::memcmp(p_field, opened[k].field, sizeof(opened[k].field)) == 0) {
      std::memcpy(r_stored, opened[k].stored, sizeof(opened[k].stored));
      return;
    }
  }
  for (int i = 0; i < 3; ++i) r_stored[i] = encoded ? linearToSrgb(p_field[i]) : p_field[i];
}

// Remembers the pair for toStored. The slots form a ring, so once it is full the oldest opening is
// overwritten, and openings stops at kOpenings.
void StoredChannelColor::open(const float p_stored[3]) {
  Opening& at = opened[next];
  std::memcpy(at.stored, p_stored, sizeof(at.stored));
  toField(at.stored, at.field);
  next = (next + 1) % kOpenings;
  if (openings < kOpenings) ++openings;
}

}  // namespace orvo
