// Verbs of kvtool render that live in files of their own (kvtool_render.cpp dispatches to them).
#pragma once

#include <string>

#include "kvtool.h"

namespace cpr {
class Texture;
}
namespace orvo {
class FrameBacking;
}

namespace kvtool {

// render backing [--lightweight] STEP... [--validate]: runs the steps on one frame backing.
int runRenderBacking(const Args& p_args);
// render post IN -o OUT ... (kvtool_renderpost.cpp).
int runRenderPost(const Args& p_args);
// The texture through a post-processing renderer with the preset file's effect (grain seed 1
// unless the preset sets one, alpha forced to 1) into an 8-bit sRGB picture saved at the path;
// false after a printed failure (kvtool_renderpost.cpp).
bool postProcessToPng(cpr::Texture& r_input, const std::string& p_presetPath, const std::string& p_outPath);
// Reads a frame backing's main colour back and saves it upright: ".pfm" linear RGB, ".exr"
// RGBA, ".png" clamped, sRGB encoded and opaque; false after a printed failure
// (kvtool_renderscene.cpp).
bool saveMainColor(orvo::FrameBacking& r_backing, const std::string& p_path);
// render permutation SCENE ... (kvtool_renderpermutation.cpp).
int runRenderPermutation(const Args& p_args);
// render upscaler [--vendor ID] (kvtool_renderupscaler.cpp).
int runRenderUpscaler(const Args& p_args);
// render lens: the lens flare's surface records, bounce list and ghosts (kvtool_renderlens.cpp).
int runRenderLens(const Args& p_args);
// render overlay SCRIPT -o OUT.png ... (kvtool_renderoverlay.cpp).
int runRenderOverlay(const Args& p_args);

// render jitter U... | --table: the sub-pixel jitter filter (kvtool_renderjitter.cpp).
int runRenderJitter(const Args& p_args);

// render final|sequence|settings|object|outpath (kvtool_renderfinal.cpp).
int runRenderFinal(const Args& p_args);
}  // namespace kvtool
