// kvtool gui run: the scene tools (kvtool_gui_run_scenetools.cpp) for the tool command.
#pragma once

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

}  // namespace kvtool
