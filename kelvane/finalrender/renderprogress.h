// RenderProgress: the progress of a final render over its progress window (which may be
// null): the value (0-1) and the scale one unit of local work is worth, and the status line
// under its bar. A step that owns a share
// of the work pushes the scale, multiplies it and pops it afterwards (at most 8 deep).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace orvo {

class ProgressWindow;

class RenderProgress {
 public:
  explicit RenderProgress(ProgressWindow* p_window = nullptr) : window(p_window) {}

  void pushScale(float p_factor);
  void popScale();
  // Shows the value in the window, and under the bar the status lines. A value below the one
  // shown last (the next image of a run, a frame restarted at smaller tiles) starts the clock
  // of the time-left estimate again from there.
  void show();
  // The status lines: the pass, then the step within it and the time left (joined by ", "),
  // estimated from the time since the clock started and the value gained since (none while
  // under 1 % is done).
  std::string statusText() const;
  // True once the window reports that the user cancelled.
  bool cancelled() const;

  ProgressWindow* window;
  float value = 0.0f;
  float scale = 1.0f;
  float savedScales[8] = {};
  uint32_t depth = 0;
  // What is rendered ("pass 2/4: Normals, Main Camera"), set by the render object, and the
  // step within it ("tile 2/6, sample 17/64", "frame 3/120"), set by the renderer.
  std::string pass;
  std::string step;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // The value when the clock started, and the value shown last.
  float startValue = 0.0f;
  float shownValue = 0.0f;
};

// The progress window of a render, shown for its life (gui/progresswindow.h; a null window in
// headless runs).
class RenderProgressWindow {
 public:
  RenderProgressWindow(const char* p_title, bool p_cancellable);
  ~RenderProgressWindow();
  RenderProgressWindow(const RenderProgressWindow&) = delete;
  RenderProgressWindow& operator=(const RenderProgressWindow&) = delete;
  ProgressWindow* get() const { return m_window.get(); }

 private:
  std::unique_ptr<ProgressWindow> m_window;
};

}  // namespace orvo
