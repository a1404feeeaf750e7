#include "finalrender/renderprogress.h"

#include <cmath>
#include <cstdio>

#include "gui/progresswindow.h"

namespace orvo {

void RenderProgress::pushScale(float p_factor) {
  if (depth < 8) savedScales[depth] = scale;
  ++depth;
  scale *= p_factor;
}

void RenderProgress::popScale() {
  if (depth == 0) return;
  --depth;
  if (depth < 8) scale = savedScales[depth];
}

void RenderProgress::show() {
  // The estimate takes the pace of the work being done now: the time of the images before
  // this one (or of a frame's attempt given up for smaller tiles) is not part of it.
  if (value < shownValue) {
    start = std::chrono::steady_clock::now();
    startValue = value;
  }
  shownValue = value;
  if (!window) return;
  window->setProgress(value);
  window->setStatus(statusText());
}

std::string RenderProgress::statusText() const {
  std::string text;
  auto join = [&](const std::string& p_part) {
    if (p_part.empty()) return;
    if (!text.empty()) text += ", ";
    text += p_part;
  };
  join(step);
  const double gained = double(value) - double(startValue);
  if (gained >= 0.01 && value < 1.0f) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long left = std::lround(elapsed * (1.0 - double(value)) / gained);
    char line[48];
    std::snprintf(line, sizeof(line), "%ld:%02ld left", left / 60, left % 60);
    join(line);
  }
  if (pass.empty()) return text;
  return text.empty() ? pass : pass + "\n" + text;
}

RenderProgressWindow::RenderProgressWindow(const char* p_title, bool p_cancellable)
    : m_window(showProgressWindow(p_title, p_cancellable)) {}

RenderProgressWindow::~RenderProgressWindow() = default;

bool RenderProgress::cancelled() const { return window && window->wasCancelled(); }

}  // namespace orvo
