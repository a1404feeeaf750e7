// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "core/check.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"

namespace orvo {

namespace {

// Debug builds, and sanitizer builds whatever their optimisation, stop at the first failure.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAbortOnFailure = true;
#else
constexpr bool kAbortOnFailure = false;
#endif

// All overloads end here. The abort path writes to stderr itself and flushes, since abort need not
// write out buffered output.
void finish(const char* p_message) {
  if (kAbortOnFailure) {
    std::fprintf(stderr, "INTERNAL ERROR: %s\n", p_message);
    std::fflush(stderr);
    std::abort();
  }
  // The message goes in as an argument, so a percent sign in the checked expression is not read as
  // a format.
  logError("INTERNAL ERROR: %s", p_message);
}

}  // namespace

void reportCheckFailure(const char* p_expression, const char* p_file, int p_line) {
  char message[512];
  // snprintf cuts the text at 511 characters plus the terminator; a very long expression therefore
  // loses the file and line, which come last.
  std::snprintf(message, sizeof(message), "check failed: %s (%s:%d)", p_expression, p_file, p_line);
  finish(message);
}

// checkCompare comes here when either operand is signed, so -1 against an unsigned 4 prints as "-1
// vs 4".
void reportCheckFailure(const char* p_expression, const char* p_file, int p_line, int64_t p_left, int64_t p_right) {
  char message[512];
  std::snprintf(message, sizeof(message), "check failed: %s (%" PRId64 " vs %" PRId64 ") (%s:%d)", p_expression,
                p_left, p_right, p_file, p_line);
  finish(message);
}

void reportCheckFailure(const char* p_expression, const char* p_file, int p_line, uint64_t p_left, uint64_t p_right) {
  char message[512];
  std::snprintf(message, sizeof(message), "check failed: %s (%" PRIu64 " vs %" PRIu64 ") (%s:%d)", p_expression,
                p_left, p_right, p_file, p_line);
  finish(message);
}

}  // namespace orvo
