// kvtool gui: verbs of the GUI toolkit, split over several files.
#pragma once

#include "kvtool.h"

namespace kvtool {

// gui make-fonts DIR (kvtool_gui_fonts.cpp)
int runGuiMakeFonts(const Args& p_args);
// gui draw-text and draw-skin (kvtool_gui_draw.cpp)
int runGuiDrawText(const Args& p_args);
int runGuiDrawSkin(const Args& p_args);
// gui draw OUT.png clip17|controls (kvtool_gui_gallery.cpp)
int runGuiDraw(const Args& p_args);
// gui tabs OP... and gui button-size LABEL ... (kvtool_gui_tabs.cpp)
int runGuiTabs(const Args& p_args);
int runGuiButtonSize(const Args& p_args);
// gui dock LAYOUT.json ... (kvtool_gui_dock.cpp)
int runGuiDock(const Args& p_args);
// gui bind TYPE INIT OP... (kvtool_gui_bind.cpp)
int runGuiBind(const Args& p_args);
// gui tooltips FILE [--reload FILE2] KEY... (kvtool_gui_tooltips.cpp)
int runGuiTooltips(const Args& p_args);
// gui autolayout W H ... ITEM... (kvtool_gui_autolayout.cpp)
int runGuiAutolayout(const Args& p_args);
// gui color srgb2lin|lin2srgb|hsv2rgb|rgb2hsv ... (kvtool_gui_color.cpp)
int runGuiColor(const Args& p_args);
// gui geom ... and gui format ... (kvtool_gui_helpers.cpp)
int runGuiGeom(const Args& p_args);
int runGuiFormat(const Args& p_args);
// gui screenshot X Y and gui sample-texture FILE U V [--srgb] (kvtool_gui_sample.cpp)
int runGuiScreenshot(const Args& p_args);
int runGuiSampleTexture(const Args& p_args);
// gui run SCRIPT.kvs [--out DIR] (kvtool_gui_run.cpp and kvtool_gui_run_*.cpp)
int runGuiRun(const Args& p_args);

}  // namespace kvtool
