#include "core/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace orvo {

namespace {

volatile std::sig_atomic_t g_signal = 0;
// A pipe whose read end turns readable once a signal is noted: a wait that polls it wakes even
// when the signal went to another thread and nothing interrupted the waiting call.
int g_wake[2] = {-1, -1};

// How long a child asked to end may take before it is killed.
constexpr int kChildGraceMs = 2000;

}  // namespace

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
