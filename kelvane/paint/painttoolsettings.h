// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintToolSettings: one tool of a paint effect's palette: the brush, the material surface it
// paints with and the project channels it paints into (one bit per channel, 24 bits).
#pragma once

#include <cstdint>

#include "material/materialsurface.h"
#include "paint/brushsettings.h"

namespace orvo {

constexpr uint32_t PAINT_TOOL_ALL_CHANNELS = 0xFFFFFFu;

struct PaintToolSettings {
  // A default brush, every surface channel at its project channel's default colour and the
  // projector in mode 2, all 24 channels painted.
  PaintToolSettings();

  BrushSettings brush;
  MaterialSurface material;
  uint32_t channelMask = PAINT_TOOL_ALL_CHANNELS;
};

}  // namespace orvo
