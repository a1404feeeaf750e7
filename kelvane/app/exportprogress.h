// ExportProgress: the "Exporting" progress window of one export, kept apart from the scene's
// headers (the scene has a progress interface of its own for its readers).
#pragma once

#include <memory>

namespace orvo {

class ExportProgress {
 public:
  // The window "Exporting" of an export, or one of another title (the viewer preview's).
  explicit ExportProgress(const char* p_title = "Exporting");
  ~ExportProgress();
  ExportProgress(const ExportProgress&) = delete;
  ExportProgress& operator=(const ExportProgress&) = delete;

  // For SceneExportRequest::progress with the object as context.
  static void report(void* p_progress, float p_fraction);
  // For SceneExportRequest::cancelled: true once "Cancel" was pressed.
  static bool cancelled(void* p_progress);

 private:
  struct Window;
  std::unique_ptr<Window> m_window;
};

}  // namespace orvo
