#include "gui/desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "core/log.h"

extern char** environ;

namespace orvo {

namespace {

constexpr size_t kCursorStackLimit = 31;

struct CursorState {
  std::vector<int> stack{0};
  bool hidden = false;
  bool locked = false;
  int32_t lockX = 0, lockY = 0;
};

Desktop* g_desktop = nullptr;

CursorState& cursor() {
  static CursorState s_state;
  return s_state;
}

void showTop() {
  if (g_desktop) g_desktop->showCursorShape(cursor().stack.back());
}

}  // namespace

void Desktop::openWithShell(const std::string& p_path) {
  // An argument list, no shell: nothing in the path is ever read as a command or an option
  // (the caller refused names starting with '-').
  std::string program = "xdg-open";
  std::string argument = p_path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    logError("ERROR: cannot start xdg-open for '%s'", p_path.c_str());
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

void setDesktop(Desktop* p_desktop) { g_desktop = p_desktop; }
Desktop* getDesktop() { return g_desktop; }

bool pushCursor(int p_kind) {
  CursorState& c = cursor();
  if (p_kind < 0 || p_kind > 15 || c.stack.size() >= kCursorStackLimit) return false;
  c.stack.push_back(p_kind);
  showTop();
  return true;
}

void popCursor() {
  CursorState& c = cursor();
  if (c.stack.size() <= 1) return;
  c.stack.pop_back();
  showTop();
}

void setCursor(int p_kind) {
  cursor().stack.back() = p_kind;
  showTop();
}

int cursorKind() { return cursor().stack.back(); }
int cursorDepth() { return static_cast<int>(cursor().stack.size()) - 1; }

void setCursorHidden(bool p_hidden) {
  cursor().hidden = p_hidden;
  if (g_desktop) g_desktop->showCursor(!p_hidden);
}

bool isCursorHidden() { return cursor().hidden; }

void setCursorLocked(bool p_locked) {
  CursorState& c = cursor();
  if (p_locked && !c.locked && g_desktop) g_desktop->getCursorPos(c.lockX, c.lockY);
  c.locked = p_locked;
}

bool isCursorLocked() { return cursor().locked; }

void getCursorLockPoint(int32_t& r_x, int32_t& r_y) {
  r_x = cursor().lockX;
  r_y = cursor().lockY;
}

void resetCursorState() { cursor() = CursorState(); }

}  // namespace orvo
