// Text conversion and printf/scanf-style formatting shared by the whole program.
//
// All program text is UTF-8 in byte strings; UTF-16 appears only where an interface needs it.
// Every formatter and scanner here works in the "C" locale whatever locale the process or the
// user has set, so a number is always written and read with a "." as its decimal point.
//
// Not here: number text without printf (numbertext.h), unique names (uniquename.h), the
// key/value text stream (stringparse.h).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "core/autobuffer.h"

#ifndef ORVO_PRINTF
#define ORVO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#endif
#define ORVO_SCANF(fmt, args) __attribute__((format(scanf, fmt, args)))

namespace orvo {

// ---- UTF-8 and UTF-16 ----

// Both take zero-terminated text and return the whole text converted (no terminator in the
// string). Ill-formed input (a broken UTF-8 sequence, an unpaired surrogate) becomes U+FFFD.
// A null or empty text gives an empty string.
std::string toUtf8(const char16_t* p_text);
std::u16string toUtf16(const char* p_text);

// p_text up to its first zero byte with every byte that is no UTF-8 replaced by U+FFFD: names
// read from files of other programs' making, so that each can be shown, searched and handed to
// scripts.
std::string wellFormedUtf8(const std::string& p_text);

// ---- Formatting and scanning ----

// Bounded formatting into p_buffer of p_size bytes. False when the formatter reports an error
// or the text (without its terminator) is not shorter than p_size; the buffer then holds the
// cut text, still terminated when p_size > 0.
bool formatToBuffer(char* p_buffer, int32_t p_size, const char* p_format, ...) ORVO_PRINTF(3, 4);
bool formatToBufferV(char* p_buffer, int32_t p_size, const char* p_format, va_list p_args);

namespace detail {
// vsnprintf in the "C" locale: the length the full text needs, or -1 on a formatter error.
int formatInCLocale(char* p_buffer, uint32_t p_size, const char* p_format, va_list p_args);
}  // namespace detail

// Growing format: the text always lands in r_buffer.data(), terminated. Starts in the inline
// storage (capacity N); when the text does not fit, the capacity is multiplied by 4 until it
// does and the text is formatted again into a heap block of that size. False when the
// formatter reports an error or no heap block can be had.
template <uint32_t N>
bool formatToAutoBufferV(AutoBuffer<N, char>& r_buffer, const char* p_format, va_list p_args) {
  return r_buffer.formatV(p_format, p_args);
}

template <uint32_t N>
bool formatToAutoBuffer(AutoBuffer<N, char>& r_buffer, const char* p_format, ...) ORVO_PRINTF(2, 3);

template <uint32_t N>
bool formatToAutoBuffer(AutoBuffer<N, char>& r_buffer, const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  bool ok = formatToAutoBufferV(r_buffer, p_format, args);
  va_end(args);
  return ok;
}

// scanf-style scan of p_text; true when at least one field was converted. Outputs whose
// fields were not converted are left as they were.
bool scanText(const char* p_text, const char* p_format, ...) ORVO_SCANF(2, 3);

// Decimal digits of p_value, "-" in front of negatives (also for the smallest value).
std::string intToString(int32_t p_value);

// ---- Value-to-text conversions of settings fields and GUI value fields ----

// Growing buffer with 64 bytes inline that the value conversions format into.
using ValueTextBuffer = AutoBuffer<64, char>;

// "%i", "%f" and "1"/"0". Empty when formatting fails.
std::string valueToText(int32_t p_value);
std::string valueToText(float p_value);
std::string valueToText(bool p_value);

// "%i" (decimal, 0x hexadecimal or leading-0 octal), "%u", "%f", and "%i" read as a flag
// (true for any number other than 0). True when a field was converted; r_value is untouched
// otherwise. Integers beyond the type's range are clamped to it.
bool valueFromText(const char* p_text, int32_t& r_value);
bool valueFromText(const char* p_text, uint32_t& r_value);
bool valueFromText(const char* p_text, float& r_value);
bool valueFromText(const char* p_text, bool& r_value);

// A colour or an id shown in hexadecimal: "%0.6x" (at least six lower-case digits, zero-
// padded) formatted into a 128-byte buffer; false (r_text untouched) when formatting fails.
bool hexValueToText(int32_t p_value, std::string& r_text);
// "%x"; true when a field was converted.
bool hexValueFromText(const char* p_text, int32_t& r_value);

// Replaces every "," of p_text by "." in place (numbers typed with a decimal comma).
void commaToPoint(char* p_text);

}  // namespace orvo
