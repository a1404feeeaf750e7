// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the paint tools of the run's paint target (kvtool_gui_run_paint.cpp), which
// the paint effect makes rather than the tool factory.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "scene/vptool.h"

namespace orvo {
class VPToolLayerPainter;
}

namespace kvtool {

struct RunState;

// The paint effect's tool of the code (LPNT, LPER, FLFL, GRDT) once "paint" made the target; else empty.
orvo::SmartReference<orvo::VPTool> paintEffectTool(RunState& r_state, uint32_t p_code);
// The paint target's layer painter (p_erase: its eraser), or null before "paint".
orvo::VPToolLayerPainter* paintLayerTool(RunState& r_state, bool p_erase);

}  // namespace kvtool
