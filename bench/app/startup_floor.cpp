// The floor of the start-up benchmark: the least a program does to get a frame on the screen
// here. An SDL window of the main window's size with a Vulkan device and swap chain, one frame
// cleared and presented; it prints "first-frame seconds=S" (since it was loaded) and leaves.
#include <chrono>
#include <cstdio>

#include "cpr/render.h"
#include "sdlwindow/sdlwindow.h"

namespace {
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
}  // namespace

int main() {
  platform::SdlWindowOptions options;
  options.title = "start-up floor";
  options.width = 1280;
  options.height = 720;
  platform::SdlWindow window;
  if (!window.open(options)) return 1;
  window.pumpEvents();
  if (!window.beginFrame()) return 1;
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
  window.endFrame();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
  std::printf("first-frame seconds=%.3f\n", seconds);
  std::fflush(stdout);
  window.close();
  return 0;
}
