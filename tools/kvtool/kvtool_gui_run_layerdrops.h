// kvtool gui run: "dragdrop" onto the Layers window's rows (kvtool_gui_run_layerdrops.cpp).
#pragma once

#include <string>

#include "kvtool_gui_run.h"

namespace kvtool {

// Handles the dragdrop forms of the Layers window: KIND "layers" (ARG layer names, comma-
// joined; they become the selection and the drag starts on the first one's row) and
// "smart:material|mask" (ARG a smart file), "hold S" before ONTO, and ONTO
// "layers.row:NAME@ZONE[+DX]" (ZONE top, bottom, middle, preview, mask), "layers.list@top",
// "layers.list@below". False when the command is none of these (the caller handles it).
bool runLayerDragDrop(RunState& r_state, const Tokens& p_t, std::string& r_result);

}  // namespace kvtool
