// The crash report: when the process dies of a signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
// a short text file is written before it goes: the signal's number and name and a backtrace of
// the thread that crashed, one frame per line. The signal then takes its default course (the
// process ends as it would have).
//
// The handler runs on a stack of its own (a stack overflow still gets its report) and only
// makes async-signal-safe calls; the file's path is fixed when the handler is installed. The
// next start learns of the crash through the instance lock, not through this file.
#pragma once

#include <string>

namespace orvo {

// Installs the handlers; the report goes to p_path (replaced each time).
void installCrashReport(const std::string& p_path);

}  // namespace orvo
