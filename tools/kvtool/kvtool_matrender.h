// The render verb of kvtool mat (kvtool_matrender.cpp).
#pragma once

#include "kvtool.h"

namespace kvtool {

// mat render FILE --size N [--sky IMAGE] [--sky-brightness B] [--light-dir X,Y,Z]
// [--light-color R,G,B] [--light-brightness B] [--validate] -o OUT.pfm
int runMatRender(const Args& p_args);

}  // namespace kvtool
