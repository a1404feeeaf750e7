// The trace verbs that work on a scene and the GPU (rays, scene).
#pragma once

#include "kvtool.h"

namespace kvtool {

// -1 when p_args[0] is none of them.
int runTraceGpuVerb(const Args& p_args);

}  // namespace kvtool
