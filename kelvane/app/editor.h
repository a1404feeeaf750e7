// The editor's construction, as far as it concerns the main frame: its size and place, the
// frame itself (hidden until start-up shows it), its background and its title. The editor
// object with its named windows, scene and undo history completes this file.
//
// Geometry, from the primary monitor's work area (pixels) and scale s, in single precision and
// truncated toward zero:
//   x = workWidth * 0.1, y = workHeight * 0.1 (from the screen's origin)
//   height = workHeight / s * 0.8
//   width = min(workWidth / s * 0.8, height * 1.8): never wider than 1.8 times its height
// A saved placement replaces it when remembered, at least 200 x 200 and on some monitor.
#pragma once

#include <cstdint>

#include "gui/desktop.h"

namespace orvo {

class UIFrame;

struct MainFrameGeometry {
  int32_t x = 0, y = 0;           // screen pixels
  int32_t width = 0, height = 0;  // GUI units
};

MainFrameGeometry mainFrameGeometry(const MonitorInfo& p_primary);
// The rectangle overlaps some monitor's work area by at least 20 pixels on each axis (and its
// size is not negative).
bool isRectOnAnyMonitor(const Desktop& p_desktop, int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height);
// A saved placement that replaces the computed one: remembered, both sides at least 200, on a
// monitor.
bool savedPlacementUsable(const Desktop& p_desktop, bool p_remember, int32_t p_x, int32_t p_y, int32_t p_width,
                          int32_t p_height);

// Creates the main frame on the installed desktop: geometry, the frame (borders 3, no caption
// strip of its own, sRGB back buffers), hidden at once, "editorframe.tga" as its root's
// background and the title "Pellivar Kelvane 4.06". Null without a desktop.
UIFrame* createMainFrame();

constexpr const char* kMainFrameTitle = "Pellivar Kelvane 4.06";

}  // namespace orvo
