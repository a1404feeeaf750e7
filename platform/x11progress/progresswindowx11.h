// ProgressWindowX11: the progress window as a small X11 window with its own display connection
// and its own thread, so it keeps drawing and answers its "Cancel" button while the main thread
// works.
//
// Client size 400 × 102 with the "Cancel" button, else 304 × 70; centred on the owner's
// rectangle (the main frame), else on the screen. The bar sits at (12, 18), (width − 24) × 24,
// and shows progress in 128 steps; the 96 × 32 button at (width − 108, height − 44); the status
// lines under the bar, from x 12, cut short of the button (two fit beside the button, one in
// the window without it). The window has a caption and no close box; pressing "Cancel" turns
// the bar red and sets the cancelled flag, which the main thread polls. The thread checks for a close between events and
// at least every 20 ms, so deleting the object right after making it still ends the thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "gui/progresswindow.h"

namespace platform {

class ProgressWindowX11 : public orvo::ProgressWindow {
 public:
  // Owner rectangle in screen pixels (width 0: centre on the screen). p_display is the X
  // display name (null: $DISPLAY).
  ProgressWindowX11(const char* p_display, const std::string& p_title, bool p_cancellable, int p_ownerX,
                    int p_ownerY, int p_ownerWidth, int p_ownerHeight);
  ~ProgressWindowX11() override;
  ProgressWindowX11(const ProgressWindowX11&) = delete;
  ProgressWindowX11& operator=(const ProgressWindowX11&) = delete;

  void setProgress(float p_fraction) override;
  bool wasCancelled() const override { return m_cancelled.load(); }
  void clearCancelled() override { m_cancelled.store(false); }
  void setStatus(const std::string& p_text) override;

  // The steps the bar shows (0..128).
  int progress() const { return m_progress.load(); }
  // True once the thread has its window (or gave up making one).
  bool started() const { return m_started.load(); }
  std::string status() const;

 private:
  void run();

  std::string m_display;
  std::string m_title;
  bool m_cancellable;
  int m_ownerX, m_ownerY, m_ownerWidth, m_ownerHeight;
  std::atomic<int> m_progress{0};
  std::atomic<bool> m_cancelled{false};
  std::atomic<bool> m_closing{false};
  std::atomic<bool> m_started{false};
  mutable std::mutex m_statusMutex;
  std::string m_status;            // guarded by m_statusMutex
  std::atomic<int> m_statusCount{0};  // changes of m_status, so the thread redraws
  std::thread m_thread;
};

}  // namespace platform
