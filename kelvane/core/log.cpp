#include "core/log.h"
#include "core/logconsole.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "core/safefilewriter.h"
#include "core/text.h"

namespace orvo {

namespace {

// ANSI colours for the console: intense yellow, intense red, and back to plain white.
constexpr const char* kColourWarning = "\033[1;33m";
constexpr const char* kColourError = "\033[1;31m";
constexpr const char* kColourPlain = "\033[0;37m\033[0m";

// The history keeps the newest entries within both bounds; older ones are dropped from the
// front. Positions stay absolute: the count is the number of entries ever written, and a
// position whose entry was dropped reads as absent, so a reader that remembers where it
// stopped keeps working.
constexpr size_t kHistoryMaxEntries = 65536;
constexpr size_t kHistoryMaxBytes = size_t(16) << 20;

struct LogState {
  std::mutex mutex;
  FILE* file = nullptr;
  FILE* console = stdout;
  bool colour = isatty(STDOUT_FILENO) != 0;
  std::deque<LogEntry> history;
  uint32_t firstPosition = 0;  // absolute position of history.front()
  size_t historyBytes = 0;
  int32_t consoleLevel = LOG_INFO;
  int32_t errorHolds = 0;
  std::vector<std::string> heldErrors;
  std::string lastError;
  std::string lastErrorCopy;
};

LogState& state() {
  // Never destroyed: workers and static destructors may still log while the process ends.
  static LogState* s_state = new LogState();
  return *s_state;
}

void setColour(LogState& p_state, int32_t p_level) {
  if (!p_state.colour || !p_state.console || p_level <= LOG_INFO) return;
  std::fputs(p_level == LOG_WARNING ? kColourWarning : kColourError, p_state.console);
}

void resetColour(LogState& p_state, int32_t p_level) {
  if (!p_state.colour || !p_state.console || p_level <= LOG_INFO) return;
  std::fputs(kColourPlain, p_state.console);
}

// Logging never throws: it runs in handlers of failures, on workers and in destructors, where an
// exception would end the process. Without memory for its copy the message stays out of the
// history; the file and the console still get it.
void appendHistoryLocked(LogState& p_state, const char* p_text, size_t p_length, int32_t p_level, bool p_newline) {
  std::string text;
  try {
    text.reserve(p_length + (p_newline ? 1 : 0));
    text.assign(p_text, p_length);
    if (p_newline) text.push_back('\n');
    p_state.history.emplace_back();
  } catch (const std::exception&) {
    return;
  }
  LogEntry& entry = p_state.history.back();
  entry.text = std::move(text);
  entry.level = p_level < LOG_INFO ? LOG_INFO : p_level;
  p_state.historyBytes += entry.text.size();
  // The newest entry always stays, even when it alone is over the byte bound.
  while (p_state.history.size() > 1 &&
         (p_state.history.size() > kHistoryMaxEntries || p_state.historyBytes > kHistoryMaxBytes)) {
    p_state.historyBytes -= p_state.history.front().text.size();
    p_state.history.pop_front();
    ++p_state.firstPosition;
  }
}

// Writes one message to the three sinks; the console gets it only at or above its level, and
// a warning or error only when no hold keeps it. Called with the mutex held.
void writeLocked(LogState& p_state, const char* p_text, size_t p_length, int32_t p_level, bool p_newline) {
  if (p_state.file) {
    std::fwrite(p_text, 1, p_length, p_state.file);
    if (p_newline) std::fputc('\n', p_state.file);
    // A file that no longer takes lines (the disk is full, a file-size limit is reached, the
    // device failed) is closed: the program goes on without it, and stderr says so once.
    if (std::fflush(p_state.file) != 0 || std::ferror(p_state.file)) {
      const int error = errno;
      std::fclose(p_state.file);
      p_state.file = nullptr;
      std::fprintf(stderr, "kelvane: the log file stops here: %s\n", std::strerror(error));
    }
  }
  appendHistoryLocked(p_state, p_text, p_length, p_level, p_newline);
  if (p_level >= LOG_WARNING && p_state.errorHolds > 0) {
    try {
      p_state.heldErrors.emplace_back(p_text, p_length);
      return;
    } catch (const std::exception&) {
      // No memory to hold it back: it goes to the console now.
    }
  }
  if (!p_state.console || p_level < p_state.consoleLevel) return;
  setColour(p_state, p_level);
  std::fwrite(p_text, 1, p_length, p_state.console);
  if (p_newline) std::fputc('\n', p_state.console);
  resetColour(p_state, p_level);
  std::fflush(p_state.console);
}

void logFormatted(int32_t p_level, const char* p_format, va_list p_args) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  LogFormatBuffer buffer;
  int length = formatLogMessage(buffer, p_format, p_args);
  if (length < 0) return;  // no storage for the message: dropped
  writeLocked(s, buffer.data(), size_t(length), p_level, true);
  if (p_level == LOG_ERROR) {
    try {
      s.lastError.assign(buffer.data(), size_t(length));
    } catch (const std::exception&) {
      s.lastError.clear();
    }
  }
}

void logRaw(int32_t p_level, const char* p_text) {
  if (!p_text) return;
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  writeLocked(s, p_text, std::char_traits<char>::length(p_text), p_level, false);
}

}  // namespace

int formatLogMessage(LogFormatBuffer& r_buffer, const char* p_format, va_list p_args) {
  // A formatter error or a failed allocation drops the message.
  if (!formatToAutoBufferV(r_buffer, p_format, p_args)) return -1;
  return int(std::char_traits<char>::length(r_buffer.data()));
}

int logDebug(const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  logFormatted(LOG_DEBUG, p_format, args);
  va_end(args);
  return 0;
}

int logInfo(const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  logFormatted(LOG_INFO, p_format, args);
  va_end(args);
  return 0;
}

int logWarning(const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  logFormatted(LOG_WARNING, p_format, args);
  va_end(args);
  return 0;
}

int logError(const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  logFormatted(LOG_ERROR, p_format, args);
  va_end(args);
  return 0;
}

void logInfoRaw(const char* p_text) { logRaw(LOG_INFO, p_text); }
void logErrorRaw(const char* p_text) { logRaw(LOG_ERROR, p_text); }

void openLogFile(const char* p_path) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  if (!p_path) return;
  // Writes past a file-size limit then fail (and close the log) instead of ending the process.
  ignoreFileSizeSignal();
  s.file = std::fopen(p_path, "wb");
  if (!s.file) std::fprintf(stderr, "kelvane: cannot write the log file '%s': %s\n", p_path, std::strerror(errno));
}

void closeLogFile() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
}

uint32_t logEntryCount() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.firstPosition + uint32_t(s.history.size());
}

bool getLogEntry(uint32_t p_position, LogEntry& r_entry) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (p_position < s.firstPosition) return false;  // dropped from the bounded history
  const size_t index = p_position - s.firstPosition;
  if (index >= s.history.size()) return false;
  r_entry = s.history[index];
  return true;
}

const char* getLastLogError() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.lastErrorCopy = s.lastError;
  return s.lastErrorCopy.c_str();
}

void clearLastLogError() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.lastError.clear();
  s.lastErrorCopy.clear();
}

void setLogConsole(FILE* p_stream, bool p_colour) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.console = p_stream;
  s.colour = p_colour;
}

void setLogConsoleLevel(int32_t p_level) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.consoleLevel = p_level;
}

int32_t logConsoleLevel() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.consoleLevel;
}

int32_t logLevelFromText(const char* p_text, int32_t p_default) {
  if (!p_text) return p_default;
  const std::string text = p_text;
  if (text == "debug") return LOG_DEBUG;
  if (text == "info") return LOG_INFO;
  if (text == "warning") return LOG_WARNING;
  if (text == "error") return LOG_ERROR;
  return p_default;
}

void holdLogConsoleErrors() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.errorHolds;
}

std::vector<std::string> releaseLogConsoleErrors() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.errorHolds > 0) --s.errorHolds;
  std::vector<std::string> held;
  held.swap(s.heldErrors);
  for (std::string& text : held)
    if (!text.empty() && text.back() == '\n') text.pop_back();
  return held;
}

}  // namespace orvo
