// kvtool layers permutation | blend | pool: the layer renderer on the command line.
#pragma once

#include "kvtool.h"

namespace kvtool {

// Runs one of the renderer verbs; false in r_handled when the verb is not one of them.
int runLayerRenderVerb(const Args& p_args, bool& r_handled);

}  // namespace kvtool
