// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "gui/channelmask.h"

#include <cjson/cJSON.h>

#include "material/materialchannels.h"

namespace orvo {

JSONNode channelMaskToJSON(uint32_t p_mask, JSONNode p_target) {
  if (!p_target.isValid() || !cJSON_IsObject(p_target.item())) p_target.makeObject();
  const int* order = channelDisplayOrder();
  // Channels that are off are written as false too, so an existing object gets a value for each
  // surface channel; its unrelated keys stay.
  for (int i = 0; i < MATERIAL_SURFACE_CHANNELS; ++i)
    p_target.setBool(channelName(order[i]), (p_mask >> order[i]) & 1u);
  return p_target;
}

bool channelMaskFromJSON(uint32_t& r_mask, const JSONNode& p_source) {
  if (!p_source.isValid() || !cJSON_IsObject(p_source.item())) return false;
  // Cleared only once the source is known to be an object: on failure the caller's mask is
  // untouched, and on success a channel without a key is off.
  r_mask = 0;
  for (cJSON* item = p_source.item()->child; item; item = item->next) {
    const int channel = channelFromName(item->string);
    // Unknown names are skipped, and only a JSON true counts: a number such as 1 leaves the
    // channel off.
    if (channel >= 0 && cJSON_IsTrue(item)) r_mask |= 1u << channel;
  }
  return true;
}

int channelCount(uint32_t p_mask) { return __builtin_popcount(p_mask & ALL_CHANNELS_MASK); }

int firstActiveChannel(uint32_t p_mask) {
  const int* order = channelDisplayOrder();
  for (int i = 0; i < MATERIAL_SURFACE_CHANNELS; ++i)
    if ((p_mask >> order[i]) & 1u) return order[i];
  return MATERIAL_SURFACE_CHANNELS;
}

int previousActiveChannel(uint32_t p_mask, int p_channel) {
  const int* order = channelDisplayOrder();
  for (int i = 0; i < MATERIAL_SURFACE_CHANNELS; ++i) {
    if (order[i] != p_channel) continue;
    // Walks back from the position just before p_channel, which need not be set in the mask
    // itself. The first channel in the order has nothing before it and falls through to the "none"
    // result.
    for (int j = i - 1; j >= 0; --j)
      if ((p_mask >> order[j]) & 1u) return order[j];
    break;
  }
  return MATERIAL_SURFACE_CHANNELS;
}

bool allows8BitFormats(int p_channel) {
  return p_channel != 0 && p_channel != 12 && p_channel != 24 && p_channel != -1;
}

bool allowsRGBFormats(int p_channel) {
  switch (p_channel) {
    case 1: case 2: case 3: case 11: case 13: case 14: case 16: case 17: case 18: case 20: case 21:
      return true;
    default:
      return false;
  }
}

bool allowsGrayscaleFormats(int p_channel) { return p_channel != 1 && p_channel != 16; }

// The tests run in order and the rest fall to 1: channel 8 gives 1, 9 gives 0, 24 gives 3, and a
// negative number gives 1.
int channelCategory(int p_channel) {
  if ((p_channel >= 1 && p_channel <= 7) || p_channel == 9 || p_channel == 12) return 0;
  if (p_channel == 0 || p_channel == 11 || p_channel == 16) return 2;
  if (p_channel > 23) return 3;
  return 1;
}

}  // namespace orvo
