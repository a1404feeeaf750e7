/*
 * Sends GPU library reports to the log and ends the process on the two unrecoverable ones. Their
 * handlers show the message box first, because quickExit never returns.
 */
#include "app/cprcallbacks.h"

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "gui/shell.h"

namespace orvo {

namespace {

CPRCallbacks g_callbacks;

}  // namespace

CPRCallbacks& cprCallbacks() { return g_callbacks; }

void CPRCallbacks::error(const cpr::ErrorReport& p_report) {
  const char* message = p_report.message ? p_report.message : "";
  if (p_report.plain) {
    // The message is passed as an argument, so a percent sign in it is not read as a format.
    logWarning("%s", message);
    return;
  }
  logError("CPR Error (%s line %i):\n%s", p_report.function ? p_report.function : "", p_report.line, message);
}

void CPRCallbacks::onOutOfMemory() {
  messageBox(MESSAGE_BOX_OK, "Pellivar Kelvane has run out of GPU memory, and must now close.", "GPU Memory");
  quickExit(1);
}

void CPRCallbacks::onFatalError() {
  messageBox(MESSAGE_BOX_OK, "Pellivar Kelvane has encountered a fatal GPU error, and must close.", "GPU Error");
  quickExit(1);
}

void quickExit(int p_code) {
  // quick_exit need not flush C streams, so buffered output is written first.
  std::fflush(nullptr);
  std::quick_exit(p_code);
}

}  // namespace orvo
