// The progress window of a headless run: quiet for a short operation, a line per tenth of the
// way for a long one, and told anew when a later step starts again from nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "gui/progresswindow.h"

namespace {

std::vector<std::string> linesSince(uint32_t p_start) {
  std::vector<std::string> lines;
  for (uint32_t i = p_start; i < orvo::logEntryCount(); ++i) {
    orvo::LogEntry entry;
    if (!orvo::getLogEntry(i, entry)) continue;
    while (!entry.text.empty() && entry.text.back() == '\n') entry.text.pop_back();
    lines.push_back(entry.text);
  }
  return lines;
}

TEST(HeadlessProgressWindow, ALongOperationLogsEachTenthOnce) {
  double now = 100.0;
  std::unique_ptr<orvo::ProgressWindow> window =
      orvo::makeHeadlessProgressWindow("Rendering Video...", [&now] { return now; });
  const uint32_t start = orvo::logEntryCount();
  // The first seconds say nothing, however far the work gets.
  window->setProgress(0.15f);
  now += 11.0;
  window->setStatus("pass 1/2: Full Quality, Main Camera\n0:40 left");
  for (float f : {0.16f, 0.2f, 0.25f, 0.29f, 0.31f, 1.0f}) window->setProgress(f);
  // The next camera and pass starts from nothing.
  window->setStatus("pass 2/2: Full Quality, Top");
  for (float f : {0.0f, 0.12f}) window->setProgress(f);
  EXPECT_EQ(linesSince(start), (std::vector<std::string>{
                                   "Rendering Video... 20%: pass 1/2: Full Quality, Main Camera 0:40 left",
                                   "Rendering Video... 30%: pass 1/2: Full Quality, Main Camera 0:40 left",
                                   "Rendering Video... 10%: pass 2/2: Full Quality, Top"}));
  EXPECT_FALSE(window->wasCancelled());
}

}  // namespace
