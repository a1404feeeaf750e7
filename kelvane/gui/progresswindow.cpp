#include "gui/progresswindow.h"

#include <chrono>
#include <functional>
#include <utility>

#include "core/headlessmode.h"
#include "core/log.h"
#include "gui/desktop.h"

namespace orvo {

namespace {

// Headless runs: nothing is shown and nothing is ever cancelled. An operation that runs long
// (a video of hundreds of frames) says in the log how far it is, every tenth of the way, so a
// script's run is seen to go on; short ones stay quiet.
class NullProgressWindow : public ProgressWindow {
 public:
  NullProgressWindow(std::string p_title, std::function<double()> p_clock)
      : m_title(std::move(p_title)), m_clock(std::move(p_clock)), m_start(m_clock()) {}

  void setProgress(float p_fraction) override {
    if (!(p_fraction >= 0.0f)) return;
    // A later step of the operation starts again from nothing: its tenths are told anew.
    if (p_fraction < m_last) m_told = 0;
    m_last = p_fraction;
    const int tenth = p_fraction >= 1.0f ? 10 : int(p_fraction * 10.0f);
    if (tenth <= m_told || tenth >= 10) return;
    m_told = tenth;
    if (m_clock() - m_start < kQuietSeconds) return;
    logInfo("%s %d%%%s%s", m_title.c_str(), tenth * 10, m_status.empty() ? "" : ": ", m_status.c_str());
  }
  bool wasCancelled() const override { return false; }
  void setStatus(const std::string& p_text) override {
    m_status = p_text;
    for (char& c : m_status)
      if (c == '\n') c = ' ';
  }

 private:
  static constexpr double kQuietSeconds = 10.0;
  std::string m_title;
  std::string m_status;
  std::function<double()> m_clock;
  double m_start = 0.0;
  float m_last = 0.0f;
  int m_told = 0;
};

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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
  return makeHeadlessProgressWindow(p_title, steadySeconds);
}

std::unique_ptr<ProgressWindow> makeHeadlessProgressWindow(const char* p_title, std::function<double()> p_clock) {
  return std::make_unique<NullProgressWindow>(p_title ? p_title : "", std::move(p_clock));
}

}  // namespace orvo
