// Verbs of kvtool render that live in files of their own (kvtool_render.cpp dispatches to them).
#pragma once

#include "kvtool.h"

namespace kvtool {

// render backing [--lightweight] STEP... [--validate]: runs the steps on one frame backing.
int runRenderBacking(const Args& p_args);
// render permutation SCENE ... (kvtool_renderpermutation.cpp).
int runRenderPermutation(const Args& p_args);
// render upscaler [--vendor ID] (kvtool_renderupscaler.cpp).
int runRenderUpscaler(const Args& p_args);
// render lens: the lens flare's surface records, bounce list and ghosts (kvtool_renderlens.cpp).
int runRenderLens(const Args& p_args);
// render overlay SCRIPT -o OUT.png ... (kvtool_renderoverlay.cpp).
int runRenderOverlay(const Args& p_args);

}  // namespace kvtool
