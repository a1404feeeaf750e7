#include "gui/desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "core/log.h"
#include "gui/progresswindow.h"

extern char** environ;

namespace orvo {

namespace {

Desktop* g_desktop = nullptr;
bool g_presentWithVsync = true;
int32_t g_forcedRedraws = 0;
void (*g_keepAlive)(UIFrame*) = nullptr;
UIFrame* g_keepAliveFrame = nullptr;

}  // namespace

void Desktop::openWithShell(const std::string& p_path) {
  // An argument list, no shell: nothing in the path is ever read as a command or an option
  // (the caller refused names starting with '-').
  std::string program = "xdg-open";
  std::string argument = p_path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // Opening is a convenience after the work is done: a desktop without xdg-open (xdg-utils)
  // is worth one warning, not an error.
  const int result = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (result == ENOENT) {
    logWarning("WARNING: '%s' was not opened: xdg-open is not installed (xdg-utils)", p_path.c_str());
    return;
  }
  if (result != 0) {
    logWarning("WARNING: '%s' was not opened: xdg-open cannot be started (%s)", p_path.c_str(), std::strerror(result));
    return;
  }
  // Reaped off the main thread so that the GUI never waits for the application to start.
  std::thread([pid]() {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

bool Desktop::showOpenFileDialog(const FileTypeSet&, bool, std::vector<std::string>& r_paths) {
  r_paths.clear();
  return false;
}

bool Desktop::showSaveFileDialog(const FileTypeSet&, const char*, const char*, std::string&) { return false; }

bool Desktop::showFolderDialog(const char*, const char*, std::string&) { return false; }

std::unique_ptr<ProgressWindow> Desktop::createProgressWindow(const char*, bool) { return nullptr; }

bool Desktop::getScreenshot(std::vector<uint8_t>&, uint32_t&, uint32_t&, uint32_t) {
  logWarning("WARNING: the screen cannot be captured without a display");
  return false;
}

int Desktop::messageBox(int, const char*, const char*) { return 1; }

uint32_t nearestMonitor(const std::vector<MonitorInfo>& p_monitors, int32_t p_x, int32_t p_y) {
  uint32_t nearest = 0;
  int64_t best = -1;
  for (uint32_t i = 0; i < p_monitors.size(); ++i) {
    const MonitorInfo& m = p_monitors[i];
    if (m.contains(p_x, p_y)) return i;
    const int64_t dx = std::max<int64_t>({int64_t(m.x) - p_x, 0, int64_t(p_x) - (m.x + m.width - 1)});
    const int64_t dy = std::max<int64_t>({int64_t(m.y) - p_y, 0, int64_t(p_y) - (m.y + m.height - 1)});
    const int64_t d = dx * dx + dy * dy;
    if (best < 0 || d < best) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

void setDesktop(Desktop* p_desktop) {
  g_desktop = p_desktop;
  setCursorDevice(p_desktop);
}

Desktop* getDesktop() { return g_desktop; }

void setPresentWithVsync(bool p_vsync) { g_presentWithVsync = p_vsync; }
bool presentWithVsync() { return g_presentWithVsync; }

void forceRedraws(int32_t p_passes) { g_forcedRedraws = p_passes; }
int32_t forcedRedraws() { return g_forcedRedraws; }
void countForcedRedraw() {
  if (g_forcedRedraws > 0) --g_forcedRedraws;
}

void setGpuKeepAlive(void (*p_hook)(UIFrame*), UIFrame* p_frame) {
  g_keepAlive = p_hook;
  g_keepAliveFrame = p_frame;
}

void keepGpuAlive() {
  if (g_keepAlive) g_keepAlive(g_keepAliveFrame);
}

}  // namespace orvo
