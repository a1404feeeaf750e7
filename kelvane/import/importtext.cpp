// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/importtext.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <strings.h>

namespace orvo {

namespace {

// Numbers are read from text that needs no terminator: parseNumberWord settles the nan and
// infinity words and hands the rest to parseNumber, which finds a start, lets std::from_chars
// convert and handles its two errors.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double parseNumber(const char* p_text, const char* p_end, const char** r_next) {
  const char* p = p_text;
  while (p < p_end && *p) {
    if (isDigit(*p) || *p == '-') break;
    if (*p == '.' && p + 1 < p_end && isDigit(p[1])) break;
    ++p;
  }
  if (p >= p_end || !*p) {
    *r_next = p;
    return 0.0;
  }
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(p, p_end, value);
  // Stepping over the '-' lets a caller looping on r_next move on: "--5" gives 0, then -5.
  if (result.ec == std::errc::invalid_argument) {
    *r_next = p + 1;  // a lone '-'
    return 0.0;
  }
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: which one shows in the exponent's sign.
    const char* e = p;
    while (e < result.ptr && *e != 'e' && *e != 'E') ++e;
    // from_chars leaves value untouched here, so it is set by hand: "1e-400" gives 0, "-1e400"
    // negative infinity.
    const bool tiny = e + 1 < result.ptr && e[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (*p == '-') value = -value;
  }
  *r_next = result.ptr;
  return value;
}

double parseNumberWord(const char* p_begin, const char* p_end) {
  const char* word = p_begin;
  const bool negative = word < p_end && *word == '-';
  if (word < p_end && (*word == '-' || *word == '+')) ++word;
  const size_t length = size_t(p_end - word);
  // The length test keeps strncasecmp inside the word and "info" from passing as "inf".
  auto is = [&](const char* p_name) { return length == std::strlen(p_name) && strncasecmp(word, p_name, length) == 0; };
  if (is("nan")) return std::numeric_limits<double>::quiet_NaN();
  if (is("inf") || is("infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  const char* next = nullptr;
  // Passing p_begin rather than word keeps the '-' of a negative number.
  return parseNumber(p_begin, p_end, &next);
}

}  // namespace orvo
