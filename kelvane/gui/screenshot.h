// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ScreenShot: the picture of one monitor that the screen colour sampler reads pixels from. The
// shots live in one process-wide list, one per monitor in the desktop's list order, made when a
// sampling run starts (nothing captured yet), captured when the sampler asks, and emptied when
// the run stops, so the screen is captured per monitor and kept for the run instead of at every
// cursor move.
//
// Pixels are the desktop's capture as it gives it (Desktop::getScreenshot): 24-bit pixels,
// blue, green, red, rows bottom first, each row padded to a multiple of 4 bytes. Pixels are
// read at the capture's own row length, so a monitor whose width × 3 is not a multiple of 4
// (1366 px: rows of 4100 bytes) reads the right colours. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class ScreenShot : public SmartReferenceObject {
 public:
  // Pixels in the desktop's layout; empty until captured.
  std::vector<uint8_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t monitorIndex = 0;
  float scale = 1.0f;  // the monitor's GUI scale, refreshed at each captureAll
  // The monitor rectangle in virtual-screen pixels: left, right, top, bottom.
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};

  // Captures this monitor through the desktop; on failure logs
  // "ScreenShot::getScreenshot - !WindowSystem::getScreenshot" and keeps what it had.
  bool getScreenshot();
  bool hasPixels() const { return !pixels.empty() && width > 0 && height > 0; }
  // Bytes per row of the capture (0 without pixels).
  uint32_t rowStride() const;
  // (R, G, B, 1) of the pixel at (x, y) from the top-left, the point clamped into the image;
  // (0, 0, 0, 1) without pixels.
  void getPixel(int32_t p_x, int32_t p_y, float r_rgba[4]) const;
  // left <= x < right
  bool containsX(float p_x) const { return rect[0] <= p_x && p_x < rect[1]; }
  bool contains(float p_x, float p_y) const { return containsX(p_x) && rect[2] <= p_y && p_y < rect[3]; }

  // ---- the process-wide list ----
  // One uncaptured shot per monitor of the desktop (rectangle and scale from its entry).
  static void createForAllMonitors();
  // Captures the shots that have no pixels yet.
  static void captureMissing();
  // Both first follow the desktop's monitor list (the count, the rectangles and the scales).
  // Captures every shot again.
  static void captureAll();
  static void releaseAll();
  // The pixel under a screen point from the first shot whose rectangle holds it, at
  // (x − left, y − top); (0, 0, 0, 1) when no shot holds it or the shot has no pixels. The
  // colour is as captured (sRGB-encoded bytes over 255).
  static void sampleAtCursor(int32_t p_x, int32_t p_y, float r_rgba[4]);
  // The first shot whose rectangle holds the point, or null.
  static ScreenShot* findAt(int32_t p_x, int32_t p_y);
  // Copies the captured screen rectangle (x, y from the top-left, w × h pixels) into r_bgra as
  // blue, green, red, 255 per pixel, top row first; pixels no captured shot holds are left as
  // they are. False when no shot held any of them.
  static bool copyRect(int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height, uint8_t* r_bgra);
  // Counts the captures made (and lists emptied): a picture of the screen built from the shots
  // is stale once it changes.
  static uint64_t captureCount();
  static const std::vector<SmartReference<ScreenShot>>& all();
};

}  // namespace orvo
