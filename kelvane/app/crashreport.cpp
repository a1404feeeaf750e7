#include "app/crashreport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace orvo {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathCapacity = 4096;
constexpr int kMaxFrames = 64;

char g_path[kPathCapacity] = {};
std::vector<char> g_stack;

const char* signalName(int p_signal) {
  switch (p_signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void writeText(int p_fd, const char* p_text) {
  size_t left = std::strlen(p_text);
  while (left > 0) {
    const ssize_t written = write(p_fd, p_text, left);
    if (written <= 0) return;
    p_text += written;
    left -= size_t(written);
  }
}

void writeNumber(int p_fd, int p_value) {
  char digits[16];
  int n = 0;
  unsigned v = p_value < 0 ? 0u : unsigned(p_value);
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v && n < 15);
  char text[16];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  writeText(p_fd, text);
}

void onCrash(int p_signal) {
  const int fd = open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    writeText(fd, "Kelvane crashed: signal ");
    writeNumber(fd, p_signal);
    writeText(fd, " (");
    writeText(fd, signalName(p_signal));
    writeText(fd, ")\nbacktrace:\n");
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
    fsync(fd);
    close(fd);
  }
  // The handler was installed for one use: the signal now ends the process as it would have.
  raise(p_signal);
}

}  // namespace

void installCrashReport(const std::string& p_path) {
  if (p_path.empty() || p_path.size() >= kPathCapacity) return;
  std::memcpy(g_path, p_path.c_str(), p_path.size() + 1);
  // The first backtrace loads the unwinder; done now, the handler need not load anything.
  void* frame[1];
  backtrace(frame, 1);
  if (g_stack.empty()) {
    g_stack.resize(size_t(SIGSTKSZ) * 4);
    stack_t stack{};
    stack.ss_sp = g_stack.data();
    stack.ss_size = g_stack.size();
    sigaltstack(&stack, nullptr);
  }
  struct sigaction action{};
  action.sa_handler = &onCrash;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

}  // namespace orvo
