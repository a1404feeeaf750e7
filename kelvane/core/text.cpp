/*
 * Converts between UTF-8 and UTF-16 and turns numbers into text and back through printf and scanf
 * formats. Formatting with a caller's buffer ends in detail::formatInCLocale and scanning in
 * scanText, and both hold a CLocaleScope around the C library call. The valueToText and
 * valueFromText overloads and the hexadecimal pair build on these helpers, except for the flag
 * text, which needs no formatter. Decoding never fails: broken input turns into replacement
 * characters, whereas number conversions report failure by their return value or an empty string.
 */
#include "core/text.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <limits>

namespace orvo {

namespace {

// Switches the calling thread to the "C" locale for the scope's lifetime, so that printf and
// scanf write and read "." as the decimal point whatever the process locale is. Other threads
// are not affected.
class CLocaleScope {
 public:
  CLocaleScope() {
    // Created on first use and kept for the whole run, so later scopes only switch the thread's
    // locale.
    static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // A zero m_previous means that no switch took place, and the destructor then leaves the
    // thread's locale alone.
    m_previous = s_cLocale ? uselocale(s_cLocale) : locale_t(0);
  }
  ~CLocaleScope() {
    if (m_previous) uselocale(m_previous);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_previous;
};

constexpr char32_t kReplacement = 0xFFFD;

// Values from 0x10000 up become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten
// bits 0x3D give D83D and lower ten bits 0x200 give DE00.
void appendUtf16(std::u16string& r_out, char32_t p_code) {
  if (p_code < 0x10000) {
    r_out.push_back(char16_t(p_code));
  } else {
    p_code -= 0x10000;
    r_out.push_back(char16_t(0xD800 + (p_code >> 10)));
    r_out.push_back(char16_t(0xDC00 + (p_code & 0x3FF)));
  }
}

// The first byte carries the length mark and the top bits, later bytes six bits each: U+20AC
// becomes E2 82 AC. p_code must be a valid code point, as nothing is checked here.
void appendUtf8(std::string& r_out, char32_t p_code) {
  if (p_code < 0x80) {
    r_out.push_back(char(p_code));
  } else if (p_code < 0x800) {
    r_out.push_back(char(0xC0 | (p_code >> 6)));
    r_out.push_back(char(0x80 | (p_code & 0x3F)));
  } else if (p_code < 0x10000) {
    r_out.push_back(char(0xE0 | (p_code >> 12)));
    r_out.push_back(char(0x80 | ((p_code >> 6) & 0x3F)));
    r_out.push_back(char(0x80 | (p_code & 0x3F)));
  } else {
    r_out.push_back(char(0xF0 | (p_code >> 18)));
    r_out.push_back(char(0x80 | ((p_code >> 12) & 0x3F)));
    r_out.push_back(char(0x80 | ((p_code >> 6) & 0x3F)));
    r_out.push_back(char(0x80 | (p_code & 0x3F)));
  }
}

// Compares in long long before narrowing, so 3000000000 becomes 2147483647 for int32_t instead of
// wrapping. T's whole range must fit in long long.
template <class T>
T clampTo(long long p_value) {
  if (p_value < (long long)std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (p_value > (long long)std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return T(p_value);
}

std::string formatValue(const char* p_format, ...) ORVO_PRINTF(1, 2);

std::string formatValue(const char* p_format, ...) {
  ValueTextBuffer buffer;
  va_list args;
  va_start(args, p_format);
  bool ok = formatToAutoBufferV(buffer, p_format, args);
  va_end(args);
  return ok ? std::string(buffer.data()) : std::string();
}

}  // namespace

std::string toUtf8(const char16_t* p_text) {
  std::string out;
  if (!p_text) return out;
  for (const char16_t* p = p_text; *p;) {
    char32_t unit = *p++;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // The unit after a high surrogate is consumed only when it completes the pair; D83D DE00
      // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Otherwise it stays for the next round, so an
      // ordinary character or the terminator after a lone surrogate is not swallowed.
      if (*p >= 0xDC00 && *p <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (char32_t(*p) - 0xDC00);
        ++p;
      } else {
        unit = kReplacement;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      unit = kReplacement;
    }
    appendUtf8(out, unit);
  }
  return out;
}

// The round trip does the repair: toUtf16 replaces what it cannot decode and toUtf8 writes the
// result back. The text can grow, since one bad byte comes back as the three bytes EF BF BD.
std::string wellFormedUtf8(const std::string& p_text) { return toUtf8(toUtf16(p_text.c_str()).c_str()); }

std::u16string toUtf16(const char* p_text) {
  std::u16string out;
  if (!p_text) return out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(p_text);
  while (*p) {
    unsigned char lead = *p;
    if (lead < 0x80) {
      out.push_back(char16_t(lead));
      ++p;
      continue;
    }
    // Well-formed sequences (Unicode table 3-7): the allowed range of the second byte
    // depends on the lead byte, which rules out overlong forms, surrogates and values past
    // U+10FFFF. A broken sequence becomes one U+FFFD and decoding resumes at the first byte
    // that does not fit (the maximal-subpart rule).
    int follow = 0;
    char32_t code = 0;
    // Bounds for the next byte only; the lead bytes below narrow them for the second byte, and the
    // loop widens them again afterwards.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      code = lead & 0x0F;
      // E0 80 gives two U+FFFD: 80 lies below A0, so E0 is replaced alone, and 80 is then met as a
      // byte that cannot lead.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out.push_back(char16_t(kReplacement));
      ++p;
      continue;
    }
    ++p;
    bool whole = true;
    for (int i = 0; i < follow; ++i) {
      if (*p < low || *p > high) {  // also stops at the terminator
        whole = false;
        break;
      }
      code = (code << 6) | (*p & 0x3F);
      ++p;
      low = 0x80;
      high = 0xBF;
    }
    appendUtf16(out, whole ? code : kReplacement);
  }
  return out;
}

namespace detail {
// The call uses up p_args, so a caller that formats twice needs a va_copy for each pass.
int formatInCLocale(char* p_buffer, uint32_t p_size, const char* p_format, va_list p_args) {
  CLocaleScope scope;
  return std::vsnprintf(p_buffer, p_size, p_format, p_args);
}
}  // namespace detail

bool formatToBufferV(char* p_buffer, int32_t p_size, const char* p_format, va_list p_args) {
  if (!p_buffer || p_size <= 0 || !p_format) return false;
  int length = detail::formatInCLocale(p_buffer, uint32_t(p_size), p_format, p_args);
  // vsnprintf returns the full length without the terminator, so a length equal to p_size is
  // already cut: "1234" into 4 bytes stores "123" and returns false.
  return length >= 0 && length < p_size;
}

bool formatToBuffer(char* p_buffer, int32_t p_size, const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  bool ok = formatToBufferV(p_buffer, p_size, p_format, args);
  va_end(args);
  return ok;
}

bool scanText(const char* p_text, const char* p_format, ...) {
  if (!p_text || !p_format) return false;
  CLocaleScope scope;
  va_list args;
  va_start(args, p_format);
  // The result is 0 when the first field does not match and EOF when the text ends before it; both
  // count as failure.
  int fields = std::vsscanf(p_text, p_format, args);
  va_end(args);
  return fields > 0;
}

std::string intToString(int32_t p_value) {
  // The longest text, "-2147483648", takes 11 characters, so to_chars cannot run out of room. It
  // writes no terminator, hence the string built from a pointer range.
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, p_value);
  return std::string(digits, result.ptr);
}

std::string valueToText(int32_t p_value) { return formatValue("%i", p_value); }
std::string valueToText(float p_value) { return formatValue("%f", double(p_value)); }
std::string valueToText(bool p_value) { return p_value ? "1" : "0"; }

bool valueFromText(const char* p_text, int32_t& r_value) {
  long long value = 0;
  // Read into 64 bits first, so that a number beyond int32_t is still known when it is clamped.
  if (!scanText(p_text, "%lli", &value)) return false;
  r_value = clampTo<int32_t>(value);
  return true;
}

bool valueFromText(const char* p_text, uint32_t& r_value) {
  unsigned long long value = 0;
  if (!scanText(p_text, "%llu", &value)) return false;
  r_value = value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
  return true;
}

bool valueFromText(const char* p_text, float& r_value) { return scanText(p_text, "%f", &r_value); }

bool valueFromText(const char* p_text, bool& r_value) {
  long long value = 0;
  if (!scanText(p_text, "%lli", &value)) return false;
  // A word such as "true" has no number to convert, so it fails above instead of reading as a
  // flag.
  r_value = value != 0;
  return true;
}

bool hexValueToText(int32_t p_value, std::string& r_text) {
  char buffer[128];
  // The "0" flag is ignored next to a precision; the precision alone pads to six digits.
  if (!formatToBuffer(buffer, int32_t(sizeof buffer), "%.6x", uint32_t(p_value))) return false;
  r_text = buffer;
  return true;
}

bool hexValueFromText(const char* p_text, int32_t& r_value) {
  unsigned int value = 0;
  if (!scanText(p_text, "%x", &value)) return false;
  // Keeps the 32-bit pattern, the reverse of the cast in hexValueToText: -1 is written as
  // "ffffffff" and read back as -1.
  r_value = int32_t(value);
  return true;
}

void commaToPoint(char* p_text) {
  if (!p_text) return;
  for (char* p = p_text; *p; ++p) {
    if (*p == ',') *p = '.';
  }
}

}  // namespace orvo
