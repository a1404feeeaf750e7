// Messages of the dovrel layer (HTTP client, news and update check). The layer never logs by
// itself: each message goes to the one installed handler, which the application points at its
// log (as a warning), and is dropped when none is installed.
#pragma once

#include <cstdio>

#if defined(__GNUC__)
#define DOVREL_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define DOVREL_PRINTF(f, a)
#endif

namespace dovrel {

using MessageHandler = void (*)(const char* p_text);

// The installed handler; null drops messages. Set it once at start-up, before any request.
extern MessageHandler messageHandler;

// Formats printf-style and hands the whole text (however long) to the handler.
void printMessage(const char* p_format, ...) DOVREL_PRINTF(1, 2);

// Flushes and closes a C stream; nothing for null.
void closeFile(FILE* p_file);

}  // namespace dovrel
