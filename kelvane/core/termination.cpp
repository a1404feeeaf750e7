#include "core/termination.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvo {

namespace {

volatile std::sig_atomic_t g_signal = 0;
// A pipe whose read end turns readable once a signal is noted: a wait that polls it wakes even
// when the signal went to another thread and nothing interrupted the waiting call.
int g_wake[2] = {-1, -1};

// How long a child asked to end may take before it is killed.
constexpr int kChildGraceMs = 2000;

// The parent, session and state of a process, from /proc/<pid>/stat. False when it is gone.
bool readProcessLinks(pid_t p_pid, pid_t& r_parent, pid_t& r_session, char& r_state) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", int(p_pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  const ssize_t length = ::read(fd, text, sizeof(text) - 1);
  ::close(fd);
  if (length <= 0) return false;
  text[length] = '\0';
  // The command name in parentheses may hold spaces and parentheses itself: the fields start
  // after the last one.
  const char* end = std::strrchr(text, ')');
  int parent = 0, group = 0, session = 0;
  if (!end || std::sscanf(end + 1, " %c %d %d %d", &r_state, &parent, &group, &session) != 4) return false;
  r_parent = parent;
  r_session = session;
  return true;
}

// A child to end: a descriptor of the process itself where the system has them, so that a pid
// the child's end frees and another process takes is never signalled.
struct Child {
  pid_t pid = 0;
  int handle = -1;
};

bool signalChild(const Child& p_child, int p_signal) {
#ifdef SYS_pidfd_send_signal
  if (p_child.handle >= 0) return ::syscall(SYS_pidfd_send_signal, p_child.handle, p_signal, nullptr, 0) == 0;
#endif
  return ::kill(p_child.pid, p_signal) == 0;
}

bool childGone(const Child& p_child) {
  if (p_child.handle >= 0) {
    pollfd entry{p_child.handle, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
  }
  pid_t parent = 0, session = 0;
  char state = 0;
  return !readProcessLinks(p_child.pid, parent, session, state) || state == 'Z' || state == 'X';
}

}  // namespace

int endChildProcesses(int p_graceMs) {
  const pid_t self = ::getpid();
  const pid_t session = ::getsid(0);
  std::vector<Child> children;
  if (DIR* folder = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(folder)) {
      char* end = nullptr;
      const long number = std::strtol(entry->d_name, &end, 10);
      if (number <= 0 || !end || *end != '\0' || number == self) continue;
      Child child;
      child.pid = pid_t(number);
#ifdef SYS_pidfd_open
      child.handle = int(::syscall(SYS_pidfd_open, child.pid, 0));
#endif
      // Checked after the descriptor is held: it is then this very process that is ours.
      pid_t parent = 0, childSession = 0;
      char state = 0;
      if (!readProcessLinks(child.pid, parent, childSession, state) || parent != self || childSession != session ||
          state == 'Z' || state == 'X' || !signalChild(child, SIGTERM)) {
        if (child.handle >= 0) ::close(child.handle);
        continue;
      }
      children.push_back(child);
    }
    ::closedir(folder);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_graceMs);
  for (;;) {
    bool waiting = false;
    for (const Child& child : children) waiting = waiting || !childGone(child);
    if (!waiting || std::chrono::steady_clock::now() >= deadline) break;
    ::usleep(10000);
  }
  for (const Child& child : children) {
    if (!childGone(child)) signalChild(child, SIGKILL);
    if (child.handle >= 0) ::close(child.handle);
  }
  return int(children.size());
}

int pendingTerminationSignal() { return g_signal; }

void prepareTerminationWake() {
  if (g_wake[0] >= 0) return;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
}

void noteTerminationSignal(int p_signal) {
  const int saved = errno;
  g_signal = p_signal;
  if (g_wake[1] >= 0) {
    const char byte = 1;
    // Full pipe: it is readable already.
    (void)!::write(g_wake[1], &byte, 1);
  }
  errno = saved;
}

int pollUnlessTerminating(int p_fd, short p_events, int p_timeoutMs) {
  pollfd entries[2] = {{p_fd, p_events, 0}, {g_wake[0], POLLIN, 0}};
  const nfds_t count = g_wake[0] >= 0 ? 2 : 1;
  for (;;) {
    if (g_signal) return -1;
    const int ready = ::poll(entries, count, p_timeoutMs);
    if (g_signal) return -1;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -2;
    if (ready == 0) return 0;
    // The wake pipe stays readable; the signal check above answers it.
    if (entries[0].revents != 0) return ready;
  }
}

bool waitChildUnlessTerminating(pid_t p_child, int& r_status) {
  for (;;) {
    const pid_t ended = ::waitpid(p_child, &r_status, WNOHANG);
    if (ended == p_child) return true;
    if (ended < 0 && errno != EINTR) return false;
    if (g_signal) break;
    // No descriptor tells of a child's end here: the wake pipe with a short timeout.
    pollfd entry{g_wake[0], POLLIN, 0};
    (void)::poll(&entry, g_wake[0] >= 0 ? 1 : 0, 20);
  }
  ::kill(p_child, SIGTERM);
  for (int waited = 0; waited < kChildGraceMs; waited += 20) {
    const pid_t ended = ::waitpid(p_child, &r_status, WNOHANG);
    if (ended == p_child || (ended < 0 && errno != EINTR)) return false;
    ::usleep(20000);
  }
  ::kill(p_child, SIGKILL);
  while (::waitpid(p_child, &r_status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace orvo
