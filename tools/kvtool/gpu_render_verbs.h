// The gpu verbs that drive the render front end (matrices, drawing, windows); kvtool_gpu.cpp
// dispatches to them.
#pragma once

#include "kvtool.h"

namespace kvtool {

// gpu matrix perspective|ortho|perspective-infinite ...: the projection's 16 elements.
int runGpuMatrix(const Args& p_args);
// gpu draw-test OUT.png [--validate]: the test scene at 256 x 256, written as an image.
int runGpuDrawTest(const Args& p_args);
// gpu window [--frames N] [--vsync 0|1] [--validate] [--hold]: presents the scene in a window.
int runGpuWindow(const Args& p_args);

}  // namespace kvtool
