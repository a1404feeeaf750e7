// kvtool gui run: the scene tools (kvtool_gui_run_scenetools.cpp) for the tool command.
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"

namespace orvo {
class VPTool;
}

namespace kvtool {

struct RunState;
// The tool of that code in the tool list a selection of the named object gets (the transform and
// area-selection tools, then what the object adds); null with r_error set otherwise.
orvo::SmartReference<orvo::VPTool> objectTool(RunState& r_state, const std::string& p_object, uint32_t p_code,
                                              std::string& r_error);

// The run's projector tool of that code (PTRS, PROT, PSCL, and XFRM for the full one) while
// "projector" has made them (kvtool_gui_run_scenepaint.cpp); null otherwise.
orvo::SmartReference<orvo::VPTool> projectorTool(RunState& r_state, uint32_t p_code);

}  // namespace kvtool
