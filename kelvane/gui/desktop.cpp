#include "gui/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// Runs "xdg-mime" with the arguments (an argument list, no shell) and gives its first output
// line, trimmed; empty when it cannot be started, fails, prints nothing or takes longer than 2 s
// (it is then killed).
std::string xdgMimeAnswer(const std::vector<std::string>& p_arguments) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::string();
  std::vector<std::string> words = {"xdg-mime"};
  words.insert(words.end(), p_arguments.begin(), p_arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "xdg-mime", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::string();
  }
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd entry{out[0], POLLIN, 0};
    const int ready = ::poll(&entry, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    char buffer[512];
    const ssize_t n = ::read(out[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (text.size() < 4096) text.append(buffer, size_t(n));
  }
  ::close(out[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.pop_back();
  return text;
}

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

bool Desktop::hasShellApplication(const std::string& p_path) {
  // An unrecognised file is "application/octet-stream": whatever opens any bytes (a hex editor)
  // is no application for it.
  const std::string type = xdgMimeAnswer({"query", "filetype", p_path});
  if (type.empty() || type == "application/octet-stream") return false;
  return !xdgMimeAnswer({"query", "default", type}).empty();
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
