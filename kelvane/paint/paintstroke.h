// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintStroke: a brush stroke under way, as far as a finished stroke is kept as a record.
#pragma once

#include <cstdint>
#include <vector>

#include "paint/brushsettings.h"
#include "paint/paintstrokepoint.h"

namespace orvo {

// STAND-IN for the stroke object of the stroke sampling and dab placement work (#154): the
// fields a finished stroke hands to its record, with the stroke's defaults.
struct PaintStroke {
  std::vector<PaintStrokePoint> points;   // not yet consumed
  std::vector<PaintStrokePoint> history;  // already consumed
  uint32_t seed = 0;                      // seed of the next dab's rolls
  BrushSettings brush;                    // the brush of the whole stroke
};

// STAND-IN for the layer painter's current viewport-stroke flag (#157): strokes are drawn in a
// viewport until the painter says otherwise.
inline bool painterViewportStroke() { return true; }

}  // namespace orvo
