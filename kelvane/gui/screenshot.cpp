// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "gui/screenshot.h"

#include <algorithm>
#include <cstdint>

#include "core/log.h"
#include "gui/desktop.h"

namespace orvo {

namespace {

std::vector<SmartReference<ScreenShot>>& shots() {
  static std::vector<SmartReference<ScreenShot>> s_shots;
  return s_shots;
}

uint64_t& captures() {
  static uint64_t s_captures = 0;
  return s_captures;
}

void setBlack(float r_rgba[4]) {
  r_rgba[0] = r_rgba[1] = r_rgba[2] = 0.0f;
  r_rgba[3] = 1.0f;
}

void setFromMonitor(ScreenShot& r_shot, const MonitorInfo& p_monitor) {
  r_shot.rect[0] = float(p_monitor.x);
  r_shot.rect[1] = float(p_monitor.x + p_monitor.width);
  r_shot.rect[2] = float(p_monitor.y);
  r_shot.rect[3] = float(p_monitor.y + p_monitor.height);
  r_shot.scale = p_monitor.scale;
}

// Monitors come, go and move while a run lasts: the shots follow the desktop's list before a
// capture. A different count makes the list again; a moved or resized monitor keeps its shot
// with the new rectangle and drops the pixels taken at the old one.
void followMonitors() {
  Desktop* desktop = getDesktop();
  std::vector<SmartReference<ScreenShot>>& list = shots();
  if (!desktop || list.empty()) return;
  if (list.size() != desktop->monitorCount()) {
    list.clear();
    ScreenShot::createForAllMonitors();
    return;
  }
  for (const SmartReference<ScreenShot>& shot : list) {
    const float before[4] = {shot->rect[0], shot->rect[1], shot->rect[2], shot->rect[3]};
    setFromMonitor(*shot, desktop->monitor(shot->monitorIndex));
    if (!std::equal(before, before + 4, shot->rect)) {
      shot->pixels.clear();
      shot->width = shot->height = 0;
    }
  }
}

}  // namespace

bool ScreenShot::getScreenshot() {
  Desktop* desktop = getDesktop();
  std::vector<uint8_t> captured;
  uint32_t w = 0, h = 0;
  if (!desktop || !desktop->getScreenshot(captured, w, h, monitorIndex)) {
    logError("ScreenShot::getScreenshot - !WindowSystem::getScreenshot");
    return false;
  }
  // A capture whose size does not match its pixels is not trusted.
  const uint64_t tight = uint64_t(w) * 3;
  const uint64_t padded = (tight + 3) & ~uint64_t(3);
  if (w > 0x7fffffffu || h > 0x7fffffffu ||
      (captured.size() != padded * h && captured.size() != tight * h)) {
    logError("ScreenShot::getScreenshot - !WindowSystem::getScreenshot");
    return false;
  }
  pixels = std::move(captured);
  width = int32_t(w);
  height = int32_t(h);
  ++captures();
  return true;
}

uint32_t ScreenShot::rowStride() const {
  if (!hasPixels()) return 0;
  return uint32_t(pixels.size() / size_t(height));
}

void ScreenShot::getPixel(int32_t p_x, int32_t p_y, float r_rgba[4]) const {
  setBlack(r_rgba);
  if (!hasPixels()) return;
  const int32_t x = std::clamp(p_x, 0, width - 1);
  const int32_t y = std::clamp(p_y, 0, height - 1);
  const size_t offset = size_t(rowStride()) * size_t(height - 1 - y) + size_t(x) * 3;
  r_rgba[0] = float(pixels[offset + 2]) / 255.0f;
  r_rgba[1] = float(pixels[offset + 1]) / 255.0f;
  r_rgba[2] = float(pixels[offset + 0]) / 255.0f;
}

void ScreenShot::createForAllMonitors() {
  Desktop* desktop = getDesktop();
  if (!desktop) return;
  const uint32_t count = desktop->monitorCount();
  for (uint32_t i = 0; i < count; ++i) {
    SmartReference<ScreenShot> shot(new ScreenShot);
    const MonitorInfo monitor = desktop->monitor(i);
    shot->monitorIndex = i;
    setFromMonitor(*shot, monitor);
    shots().push_back(shot);
  }
}

void ScreenShot::captureMissing() {
  followMonitors();
  for (const SmartReference<ScreenShot>& shot : shots())
    if (!shot->hasPixels()) shot->getScreenshot();
}

void ScreenShot::captureAll() {
  followMonitors();
  for (const SmartReference<ScreenShot>& shot : shots()) shot->getScreenshot();
}

void ScreenShot::releaseAll() {
  shots().clear();
  ++captures();
}

uint64_t ScreenShot::captureCount() { return captures(); }

bool ScreenShot::copyRect(int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height, uint8_t* r_bgra) {
  if (!r_bgra || p_width <= 0 || p_height <= 0) return false;
  bool any = false;
  for (int32_t row = 0; row < p_height; ++row) {
    for (int32_t column = 0; column < p_width; ++column) {
      const int64_t sx = int64_t(p_x) + column, sy = int64_t(p_y) + row;
      if (sx < INT32_MIN || sx > INT32_MAX || sy < INT32_MIN || sy > INT32_MAX) continue;
      ScreenShot* shot = findAt(int32_t(sx), int32_t(sy));
      if (!shot || !shot->hasPixels()) continue;
      const int32_t x = int32_t(sx) - int32_t(shot->rect[0]), y = int32_t(sy) - int32_t(shot->rect[2]);
      if (x < 0 || y < 0 || x >= shot->width || y >= shot->height) continue;
      const size_t offset = size_t(shot->rowStride()) * size_t(shot->height - 1 - y) + size_t(x) * 3;
      const uint8_t* in = shot->pixels.data() + offset;
      uint8_t* out = r_bgra + (size_t(row) * size_t(p_width) + size_t(column)) * 4;
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
      any = true;
    }
  }
  return any;
}

ScreenShot* ScreenShot::findAt(int32_t p_x, int32_t p_y) {
  for (const SmartReference<ScreenShot>& shot : shots())
    if (shot->contains(float(p_x), float(p_y))) return shot.get();
  return nullptr;
}

void ScreenShot::sampleAtCursor(int32_t p_x, int32_t p_y, float r_rgba[4]) {
  setBlack(r_rgba);
  ScreenShot* shot = findAt(p_x, p_y);
  if (!shot) return;
  shot->getPixel(p_x - int32_t(shot->rect[0]), p_y - int32_t(shot->rect[2]), r_rgba);
}

const std::vector<SmartReference<ScreenShot>>& ScreenShot::all() { return shots(); }

}  // namespace orvo
