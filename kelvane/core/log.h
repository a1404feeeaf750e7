// The process-wide log.
//
// Every message goes to three sinks under one mutex: the log file (once start-up opens it),
// the console (standard output; warnings yellow and errors red when it is a terminal) and a
// bounded in-memory history that the console window reads. The last error is kept apart for status
// displays. Lines carry no time stamp or level mark; callers add "WARNING: " or
// "INTERNAL ERROR: " where they mean it. No logging call reports failure.
//
// The mutex is not recursive: nothing called under it may log.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/autobuffer.h"

namespace orvo {

enum LogLevel : int32_t { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2 };

struct LogEntry {
  std::string text;  // formatted messages end in "\n"; raw ones are exactly as given
  int32_t level = LOG_INFO;
};

#define ORVO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

int logInfo(const char* p_format, ...) ORVO_PRINTF(1, 2);
int logWarning(const char* p_format, ...) ORVO_PRINTF(1, 2);
int logError(const char* p_format, ...) ORVO_PRINTF(1, 2);
void logInfoRaw(const char* p_text);
void logErrorRaw(const char* p_text);

// Closes an open log file, then opens p_path for writing, truncating it. A file that cannot
// be opened, or that stops taking lines later (a full disk, a file-size limit), leaves the file
// sink off with one line on stderr; the other sinks keep working.
void openLogFile(const char* p_path);
// Closes the log file (end of process, or tests).
void closeLogFile();

// The history keeps the newest 65536 entries and at most 16 MiB of text (the newest entry is
// kept whatever its size); older entries are dropped. Positions are absolute: the count is the
// number of entries ever written, and a dropped entry's position reads as absent.
uint32_t logEntryCount();
// Copies the entry at p_position; false (and r_entry untouched) when it is past the end or was
// dropped from the history.
bool getLogEntry(uint32_t p_position, LogEntry& r_entry);

// The last formatted error without its newline; the characters stay valid until the next call.
const char* getLastLogError();
void clearLastLogError();

// Where console output goes and whether it is coloured. By default standard output, coloured
// when it is a terminal. Tools and tests may point it elsewhere (null turns the sink off).
void setLogConsole(FILE* p_stream, bool p_colour);

// Formats into r_buffer, growing it four-fold from its inline 1024 bytes until the text fits.
// Returns the length, or -1 when formatting fails or no storage could be had (the message is
// then dropped). Numbers are formatted in the "C" locale. Exposed for the log's own tests.
using LogFormatBuffer = AutoBuffer<1024, char>;
int formatLogMessage(LogFormatBuffer& r_buffer, const char* p_format, va_list p_args);

}  // namespace orvo
