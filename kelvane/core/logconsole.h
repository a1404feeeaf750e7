// What the log's console shows (core/log.h): a level below information for detail, the
// console's lowest level, and errors held for a caller that reports them itself.
//
// Debug messages (which files were opened, and the like) are information for the log file and
// the history (kept there at level 0); the console shows them only when its level asks for
// them. The console's level is the lowest level it shows: information by default, so the
// program's console reads as it always did without the debug lines; command-line tools show
// only warnings and errors unless asked for more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"

namespace orvo {

constexpr int32_t LOG_DEBUG = -1;

int logDebug(const char* p_format, ...) ORVO_PRINTF(1, 2);

// The lowest level the console shows (LOG_DEBUG shows everything, LOG_ERROR only errors); the
// file and the history get every message whatever it is. LOG_INFO by default.
void setLogConsoleLevel(int32_t p_level);
int32_t logConsoleLevel();
// The console level a KV_LOG value names: "debug", "info", "warning" or "error"; p_default
// for an absent or empty value, and for any other text.
int32_t logLevelFromText(const char* p_text, int32_t p_default);

// While held (holds nest), warnings and errors skip the console and are kept for the holder,
// which reports the failure itself, with its context, in one line (a damaged file's readers warn
// on their way to the failure); the file, the history and the last error get them as always. Releasing a hold hands back the texts kept so far (formatted ones without
// their newline) and forgets them; the console shows errors again once no hold is left.
void holdLogConsoleErrors();
std::vector<std::string> releaseLogConsoleErrors();

}  // namespace orvo
