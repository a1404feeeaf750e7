#include "core/numbertext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <locale>
#include <ostream>
#include <string>
#include <system_error>

namespace orvo {

namespace {

bool isDigit(char p_char) { return p_char >= '0' && p_char <= '9'; }

// Exponents are capped well past the double range so that long digit runs cannot overflow.
constexpr int32_t kExponentLimit = 100000;

// Reads an exponent after its "e": signs before the digits ("+" skipped, "-" negative), then
// digits; the first other character ends it. Returns the position after the exponent.
const char* readExponent(const char* p_text, int32_t& r_exponent) {
  bool negative = false;
  while (*p_text == '+' || *p_text == '-') {
    if (*p_text == '-') negative = true;
    ++p_text;
  }
  int32_t value = 0;
  while (isDigit(*p_text)) {
    value = value * 10 + (*p_text - '0');
    if (value > kExponentLimit) value = kExponentLimit;
    ++p_text;
  }
  r_exponent = negative ? -value : value;
  return p_text;
}

// The value of the decimal digits "<integer>.<fraction>e<exponent>", correctly rounded; no
// sign. Magnitudes past the double range give infinity, those below it 0.
double decimalValue(const std::string& p_integer, const std::string& p_fraction, int32_t p_exponent) {
  std::string text = p_integer.empty() ? std::string("0") : p_integer;
  if (!p_fraction.empty()) {
    text.push_back('.');
    text += p_fraction;
  }
  text.push_back('e');
  text += std::to_string(p_exponent);
  double value = 0.0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc::result_out_of_range) return value;
  // Out of range: the position of the first non-zero digit decides between overflow and
  // underflow.
  size_t first = p_integer.find_first_not_of('0');
  int64_t magnitude;
  if (first != std::string::npos) {
    magnitude = int64_t(p_integer.size() - first) - 1 + p_exponent;
  } else {
    first = p_fraction.find_first_not_of('0');
    if (first == std::string::npos) return 0.0;
    magnitude = -int64_t(first) - 1 + p_exponent;
  }
  return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

int hexDigit(char p_char) {
  if (p_char >= 'a' && p_char <= 'z') p_char = char(p_char - 'a' + 'A');
  if (p_char >= '0' && p_char <= '9') return p_char - '0';
  if (p_char >= 'A' && p_char <= 'F') return p_char - 'A' + 10;
  return -1;
}

int colourByte(float p_value) {
  double scaled = double(p_value) * 255.0 + 0.00001;
  if (!(scaled >= 0.0)) return 0;  // also NaN
  if (scaled >= 255.0) return 255;
  return int(scaled);
}

// Raises the kept digits in [p_begin, p_cut) by one unit of their last place. A carry out of
// the first digit turns all the 9s into "1" followed by zeros with the point one place
// further right: 99.99 becomes 100.0 and 9999. becomes 10000 (the cut character's place gives
// the room for the extra digit).
void roundUpKept(char* p_begin, char* p_cut) {
  for (char* p = p_cut; p != p_begin;) {
    --p;
    if (*p == '.') continue;
    if (*p != '9') {
      ++*p;
      return;
    }
    *p = '0';
  }
  // Carry out of the first digit: every kept digit is now 0.
  char* lastPoint = nullptr;
  char* lastDigit = nullptr;
  for (char* p = p_begin; p < p_cut; ++p) {
    if (*p == '.') lastPoint = p;
    else lastDigit = p;
  }
  bool fractionDigitFalls = lastPoint && lastDigit && lastDigit > lastPoint;
  // Shift right by one and put "1" in front; the text grows by one character unless a
  // fraction digit falls off the end.
  for (char* p = p_cut; p > p_begin; --p) *p = *(p - 1);
  *p_begin = '1';
  char* end = fractionDigitFalls ? p_cut : p_cut + 1;
  *end = '\0';
  // Moving the digits right moved every point right with them, which is where it belongs.
}

}  // namespace

double parseDouble(const char* p_text, const char** r_end) {
  if (!p_text) {
    if (r_end) *r_end = p_text;
    return 0.0;
  }
  const char* p = p_text;
  bool negative = false;
  bool started = false;
  bool integerDigits = false;
  std::string integer, fraction;
  int32_t exponent = 0;
  while (*p) {
    char c = *p;
    if (isDigit(c)) {
      started = true;
      integerDigits = true;
      integer.push_back(c);
      ++p;
    } else if (c == '-') {
      // A "-" after the digits is the text that follows the number, not its sign.
      if (integerDigits) break;
      negative = true;
      started = true;
      ++p;
    } else if (c == '.') {
      ++p;
      while (isDigit(*p)) fraction.push_back(*p++);
      if (*p == 'e' || *p == 'E') p = readExponent(p + 1, exponent);
      break;
    } else if (c == 'e' || c == 'E') {
      ++p;
      if (started) {
        p = readExponent(p, exponent);
        break;
      }
    } else if (started) {
      break;
    } else {
      ++p;
    }
  }
  if (r_end) *r_end = p;
  double value = decimalValue(integer, fraction, exponent);
  return negative ? -value : value;
}

bool readTypedNumber(const char* p_text, double& r_value, const char** r_end) {
  if (r_end) *r_end = p_text;
  if (!p_text) return false;
  static const locale_t s_c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  char* end = nullptr;
  const double value = s_c ? strtod_l(p_text, &end, s_c) : std::strtod(p_text, &end);
  if (end == p_text) return false;
  if (r_end) *r_end = end;
  r_value = value;
  return true;
}

bool readTypedFloat(const char* p_text, float& r_value) {
  double value = 0.0;
  if (!readTypedNumber(p_text, value)) return false;
  if (!(std::fabs(value) <= double(std::numeric_limits<float>::max()))) return false;
  r_value = float(value);
  return true;
}

bool readTypedNumberInRange(const char* p_text, double p_low, double p_high, double& r_value) {
  double value = 0.0;
  if (!readTypedNumber(p_text, value) || std::isnan(value)) return false;
  r_value = std::clamp(value, p_low, p_high);
  return true;
}

int32_t parseLeadingInt(const char* p_text, const char** r_end) {
  if (!p_text) {
    if (r_end) *r_end = p_text;
    return 0;
  }
  const char* p = p_text;
  while (*p && !isDigit(*p) && *p != '-') ++p;
  bool negative = false;
  bool digits = false;
  constexpr uint64_t kLimit = uint64_t(INT32_MAX) + 1;
  uint64_t value = 0;
  for (; *p; ++p) {
    if (isDigit(*p)) {
      digits = true;
      value = value * 10 + uint64_t(*p - '0');
      if (value > kLimit) value = kLimit;
    } else if (*p == '-' && !digits) {
      negative = true;
    } else {
      break;
    }
  }
  if (r_end) *r_end = p;
  if (negative) return value >= kLimit ? INT32_MIN : -int32_t(value);
  return value >= kLimit ? INT32_MAX : int32_t(value);
}

void formatThousands(char* r_text, int32_t p_value) {
  if (!r_text) return;
  constexpr int kMaxLength = 31;
  uint32_t value = uint32_t(p_value);
  char reversed[kMaxLength];
  int length = 0;
  int group = 0;
  do {
    if (group == 3) {
      if (length >= kMaxLength) break;
      reversed[length++] = ',';
      group = 0;
    }
    if (length >= kMaxLength) break;
    reversed[length++] = char('0' + value % 10);
    value /= 10;
    ++group;
  } while (value != 0);
  for (int i = 0; i < length; ++i) r_text[i] = reversed[length - 1 - i];
  r_text[length] = '\0';
}

void parseHexColor(const char* p_text, float& r_red, float& r_green, float& r_blue, float& r_alpha) {
  if (!p_text) return;
  if (*p_text == '#') ++p_text;
  int digits[8];
  bool ended = false;
  for (int i = 0; i < 8; ++i) {
    if (!ended && p_text[i] == '\0') ended = true;
    digits[i] = ended ? 15 : hexDigit(p_text[i]);
  }
  float* channels[4] = {&r_red, &r_green, &r_blue, &r_alpha};
  for (int c = 0; c < 4; ++c) *channels[c] = float(digits[2 * c] * 16 + digits[2 * c + 1]) / 255.0f;
}

void formatHexColor(char* r_text, float p_red, float p_green, float p_blue, float p_alpha) {
  if (!r_text) return;
  static const char kHex[] = "0123456789ABCDEF";
  const float channels[4] = {p_red, p_green, p_blue, p_alpha};
  r_text[0] = '#';
  for (int c = 0; c < 4; ++c) {
    int byte = colourByte(channels[c]);
    r_text[1 + 2 * c] = kHex[byte >> 4];
    r_text[2 + 2 * c] = kHex[byte & 15];
  }
  r_text[9] = '\0';
}

void trimNumberText(char* p_text) {
  if (!p_text) return;
  for (const char* p = p_text; *p; ++p) {
    if (!isDigit(*p) && *p != '-' && *p != '.') return;
  }
  char* begin = p_text;
  if (*begin == '-') ++begin;

  // Keep four significant digits once a point has been seen: the character at which the
  // count passes four (or the point itself, when four digits came before it) is cut.
  int digits = 0;
  char* point = nullptr;
  bool cut = false;
  for (char* p = begin; *p; ++p) {
    if (*p == '.') {
      point = p;
    } else if (isDigit(*p)) {
      ++digits;
    }
    if (point && digits > 4) {
      bool roundUp = *p >= '5';  // a cut at the point never rounds
      *p = '\0';
      cut = true;
      if (roundUp) {
        // Digits between a stray "-" and the cut round on their own: the carry stops there.
        char* first = p;
        while (first > begin && (isDigit(first[-1]) || first[-1] == '.')) --first;
        roundUpKept(first, p);
      }
      break;
    }
  }

  // Trailing zeros of the fraction go, one digit after the point stays. The point may have
  // moved in rounding, so look for it again.
  point = nullptr;
  char* end = begin;
  for (; *end; ++end) {
    if (*end == '.') point = end;
  }
  if (point && end - point >= 3) {
    char* keep = point + 2;
    char* last = end;
    while (last > keep && last[-1] == '0') --last;
    *last = '\0';
    end = last;
  }
  if (cut && point && end - point == 1) *point = '\0';
}

void writeFloat(std::ostream& r_out, float p_value) {
  constexpr std::ios_base::fmtflags kFormatting =
      std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos | std::ios_base::uppercase;
  const std::streamsize precision = r_out.precision();
  // printf's "%.*g" of the value as a double, which is what the stream's num_put writes.
  if ((r_out.flags() & kFormatting) || r_out.width() != 0 || precision <= 0 || precision > 40 ||
      r_out.getloc() != std::locale::classic()) {
    r_out << p_value;
    return;
  }
  char digits[64];
  const std::to_chars_result result =
      std::to_chars(digits, digits + sizeof digits, double(p_value), std::chars_format::general, int(precision));
  if (result.ec != std::errc()) {
    r_out << p_value;
    return;
  }
  r_out.write(digits, result.ptr - digits);
}

void writeShortestFloat(std::ostream& r_out, float p_value) {
  char digits[64];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, p_value);
  if (result.ec != std::errc()) return writeFloat(r_out, p_value);
  r_out.write(digits, result.ptr - digits);
}

}  // namespace orvo
