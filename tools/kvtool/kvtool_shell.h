// The verbs of `kvtool shell` kept in files of their own.
#pragma once

#include "kvtool.h"

namespace kvtool {

// shell probe [--passes N] [--seconds S]
int runShellProbe(const Args& p_args);

}  // namespace kvtool
