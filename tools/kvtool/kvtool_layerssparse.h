// kvtool layers sparse: capture, read, update, upload and hash sparse images.
#pragma once

#include "kvtool.h"

namespace kvtool {

// `layers sparse VERB ...` (p_args[0] is "sparse").
int runLayersSparseVerb(const Args& p_args);

}  // namespace kvtool
