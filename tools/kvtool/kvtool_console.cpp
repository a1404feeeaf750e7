// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool's console: its own error lines and the log's console on standard error, coloured when
// that is a terminal. In a file of its own so that programs built from a few of kvtool's sources
// (the dock-layout fuzz target) link it without the tool's entry point.
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/log.h"
#include "kvtool.h"

namespace kvtool {

namespace {

bool standardErrorIsTerminal() {
  static const bool s_terminal = isatty(STDERR_FILENO) != 0;
  return s_terminal;
}

}  // namespace

void printErrorLine(const std::string& p_line) {
  // What came before on standard output stays before the message.
  std::fflush(stdout);
  // Red as the log's errors are on a terminal; plain in a pipe or file.
  if (standardErrorIsTerminal())
    std::fprintf(stderr, "\033[1;31m%s\033[0;37m\033[0m\n", p_line.c_str());
  else
    std::fprintf(stderr, "%s\n", p_line.c_str());
}

void logToStandardError() { orvo::setLogConsole(stderr, standardErrorIsTerminal()); }

}  // namespace kvtool
