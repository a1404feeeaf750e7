// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// GradientSettings: the settings record of the gradient tool's type code, one for the process.
#pragma once

#include <cstdint>

#include "scene/vptool.h"

namespace orvo {

struct GradientSettings : VPToolTypeSettings {
  uint8_t allEnabledChannels = 0;  // every enabled channel instead of the active one
  uint8_t keepLine = 0;            // keep the line after the release while start and end differ
  uint8_t blendExistingAlphas = 1;
};

}  // namespace orvo
