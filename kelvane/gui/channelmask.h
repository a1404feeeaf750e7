// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Helpers over project channel masks (bit n stands for channel n, bits 0-23 used) and the
// channel facts the channel pickers and format menus ask for.
#pragma once

#include <cstdint>

#include "core/json.h"

namespace orvo {

// One boolean per channel, keyed by its full name, in display order; written into p_target, or
// into a new object when it holds none. Returns the object written.
JSONNode channelMaskToJSON(uint32_t p_mask, JSONNode p_target);
// False when p_source holds no object; otherwise the mask holds exactly the channels whose key
// names a channel and whose value is true.
bool channelMaskFromJSON(uint32_t& r_mask, const JSONNode& p_source);
int channelCount(uint32_t p_mask);
// The first set channel in display order; 24 when none.
int firstActiveChannel(uint32_t p_mask);
// The nearest set channel before p_channel in display order; 24 when none or p_channel is not
// in the order.
int previousActiveChannel(uint32_t p_mask, int p_channel);
bool allows8BitFormats(int p_channel);
bool allowsRGBFormats(int p_channel);
bool allowsGrayscaleFormats(int p_channel);
int channelCategory(int p_channel);
// isColorChannel (layers/projectchannels.h) and inputMapChannel (layers/inputmap.h) are the
// layer model's.

}  // namespace orvo
