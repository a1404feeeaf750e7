/*
 * Sends formatted text to the installed handler, trying a stack buffer first and a heap block when
 * the text is longer.
 */
#include "net/printmessage.h"

#include <cstdarg>
#include <cstdlib>

namespace dovrel {

MessageHandler messageHandler = nullptr;

void printMessage(const char* p_format, ...) {
  MessageHandler handler = messageHandler;
  if (!handler || !p_format) return;
  char buffer[1024];
  va_list args;
  va_start(args, p_format);
  // The first vsnprintf uses up args, so the second pass needs this copy.
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(buffer, sizeof(buffer), p_format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // length excludes the terminator: 1023 characters fit, 1024 go to the heap.
  if (size_t(length) < sizeof(buffer)) {
    va_end(again);
    handler(buffer);
    return;
  }
  // Longer than the stack buffer: format again into a block of exactly its length.
  char* text = static_cast<char*>(std::malloc(size_t(length) + 1));
  if (text) {
    std::vsnprintf(text, size_t(length) + 1, p_format, again);
    handler(text);
    std::free(text);
  }
  va_end(again);
}

void closeFile(FILE* p_file) {
  if (!p_file) return;
  std::fflush(p_file);
  std::fclose(p_file);
}

}  // namespace dovrel
