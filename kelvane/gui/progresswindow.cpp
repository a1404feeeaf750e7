#include "gui/progresswindow.h"

#include "core/headlessmode.h"
#include "core/log.h"
#include "gui/desktop.h"

namespace orvo {

namespace {

// Headless runs: nothing is shown and nothing is ever cancelled.
class NullProgressWindow : public ProgressWindow {
 public:
  void setProgress(float) override {}
  bool wasCancelled() const override { return false; }
};

}  // namespace

int progressSteps(float p_fraction) {
  if (!(p_fraction > 0.0f)) return 0;
  if (p_fraction >= 1.0f) return 128;
  return static_cast<int>(p_fraction * 128.0f);
}

std::unique_ptr<ProgressWindow> showProgressWindow(const char* p_title, bool p_cancellable) {
  Desktop* desktop = getDesktop();
  if (!isHeadlessMode() && desktop) {
    if (std::unique_ptr<ProgressWindow> window = desktop->createProgressWindow(p_title ? p_title : "", p_cancellable))
      return window;
  }
  logInfo("%s", p_title ? p_title : "");
  return std::make_unique<NullProgressWindow>();
}

}  // namespace orvo
