/*
 * Puts a cancellable progress window behind two static callbacks, which receive the ExportProgress
 * as a void pointer and do nothing, or answer false, when that pointer or the window is null.
 */
#include "app/exportprogress.h"

#include "gui/progresswindow.h"

namespace orvo {

struct ExportProgress::Window {
  std::unique_ptr<ProgressWindow> window;
};

ExportProgress::ExportProgress(const char* p_title) : m_window(new Window{showProgressWindow(p_title, true)}) {}

// Defined here because unique_ptr needs the complete Window type to delete it.
ExportProgress::~ExportProgress() = default;

void ExportProgress::report(void* p_progress, float p_fraction) {
  auto* progress = static_cast<ExportProgress*>(p_progress);
  if (progress && progress->m_window->window) progress->m_window->window->setProgress(p_fraction);
}

bool ExportProgress::cancelled(void* p_progress) {
  auto* progress = static_cast<ExportProgress*>(p_progress);
  return progress && progress->m_window->window && progress->m_window->window->wasCancelled();
}

}  // namespace orvo
