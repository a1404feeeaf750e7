#include "finalrender/renderprogress.h"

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
  if (window) window->setProgress(value);
}

RenderProgressWindow::RenderProgressWindow(const char* p_title, bool p_cancellable)
    : m_window(showProgressWindow(p_title, p_cancellable)) {}

RenderProgressWindow::~RenderProgressWindow() = default;

bool RenderProgress::cancelled() const { return window && window->wasCancelled(); }

}  // namespace orvo
