// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// readUsdcLayer: the crate (binary) form of a USD layer.
#include "usd/usdlayer.h"

namespace orvo::usd {

// Stand-in until the crate reader lands in this file: crate layers are refused with a message.
bool readUsdcLayer(const uint8_t* p_bytes, size_t p_size, UsdLayer& r_layer, std::string& r_error) {
  (void)p_bytes;
  (void)p_size;
  r_error = usdLayerError(r_layer, "crate layers are not read yet");
  return false;
}

}  // namespace orvo::usd
