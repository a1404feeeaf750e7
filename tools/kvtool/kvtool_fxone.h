// kvtool fx's one-effect verbs: `fx effect` (one effect of any factory tag on its own) and
// `fx single` (one effect composited by itself over a backing).
#pragma once

#include "kvtool.h"

namespace kvtool {

// Runs the verb when it is one of these; r_handled says whether it was.
int runFxOneVerb(const Args& p_args, bool& r_handled);

}  // namespace kvtool
