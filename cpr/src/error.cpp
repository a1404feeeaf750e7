/*
 * Routes every report to one current callback, either the application's or a built-in one that
 * ignores everything. Formatted reports are first printed into a per-thread buffer and then take
 * the same path as plain ones.
 */
#include "cpr/error.h"

#include <cstdarg>
#include <cstdio>

namespace cpr {

namespace {

// The built-in callback: every slot does nothing.
class DefaultCallback final : public Callback {};

DefaultCallback& builtInCallback() {
  static DefaultCallback s_callback;
  return s_callback;
}

// A plain pointer read without a lock, so it must not be changed while another thread may be
// reporting.
Callback* g_current = nullptr;  // null stands for the built-in callback

}  // namespace

Callback::~Callback() {
  if (g_current == this) g_current = nullptr;
}

void Callback::error(const ErrorReport&) {}
void Callback::onUnboundResource() {}
void Callback::onOutOfMemory() {}
void Callback::onFatalError() {}
void Callback::onResourceCreated(ResourceHandle, uint64_t) {}
void Callback::onResourceReleased(ResourceHandle) {}

void setCallback(Callback* p_callback) { g_current = p_callback; }

Callback& currentCallback() { return g_current ? *g_current : static_cast<Callback&>(builtInCallback()); }

void reportError(ErrorId p_id, const char* p_message, const char* p_file, const char* p_function, int32_t p_line,
                 bool p_plain) {
  ErrorReport report;
  // Null texts become empty strings, so a callback can read all three without testing them.
  report.message = p_message ? p_message : "";
  report.file = p_file ? p_file : "";
  report.function = p_function ? p_function : "";
  report.line = p_line;
  report.plain = p_plain ? 1 : 0;
  report.id = p_id;
  currentCallback().error(report);
}

void reportErrorf(ErrorId p_id, const char* p_file, const char* p_function, int32_t p_line, bool p_plain,
                  const char* p_format, ...) {
  // Per thread: shader compilation reports from job-queue workers.
  thread_local char t_buffer[65536];
  va_list args;
  va_start(args, p_format);
  int written = std::vsnprintf(t_buffer, sizeof(t_buffer), p_format ? p_format : "", args);
  va_end(args);
  // A negative result is an encoding error, after which the buffer contents cannot be relied on.
  if (written < 0) t_buffer[0] = '\0';
  // The message points into the thread's buffer and the next formatted report on that thread
  // overwrites it, so a callback that keeps the text must copy it.
  reportError(p_id, t_buffer, p_file, p_function, p_line, p_plain);
}

}  // namespace cpr
