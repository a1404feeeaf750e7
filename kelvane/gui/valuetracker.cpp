#include "gui/valuetracker.h"

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <cmath>
#include <cstdio>
#include <locale.h>

#include "core/numbertext.h"

namespace orvo {

namespace {

// Switches the calling thread to the C locale for number text while it lives.
class CLocaleScope {
 public:
  CLocaleScope() {
    static locale_t s_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    m_previous = s_c ? uselocale(s_c) : static_cast<locale_t>(0);
  }
  ~CLocaleScope() {
    if (m_previous) uselocale(m_previous);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_previous;
};

std::string format(const char* p_format, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* p_format, ...) {
  CLocaleScope c;
  char buffer[128];
  va_list args;
  va_start(args, p_format);
  int length = std::vsnprintf(buffer, sizeof(buffer), p_format, args);
  va_end(args);
  return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(std::min<int>(length, 127)));
}

// The number at the start of the text in BASE (leading blanks and a sign as scanf takes them),
// held at the ends of [p_low, p_high]: a typed number beyond the field's type takes its nearest
// value instead of wrapping around to an unrelated one. A decimal number written with a fraction
// or an exponent ("2.5e3", "1e39") is read whole, truncated toward zero, as a float set into the
// field is: not cut at its "." or "e" to the digits before it. False when no digit was read.
bool scanClamped(const char* p_text, int p_base, long long p_low, long long p_high, long long& r_value) {
  CLocaleScope c;
  if (!p_text) return false;
  char* end = nullptr;
  const long long value = std::strtoll(p_text, &end, p_base);
  if (end == p_text) return false;
  if (p_base == 10 && (*end == '.' || *end == 'e' || *end == 'E')) {
    double number = 0.0;
    if (readTypedNumberInRange(p_text, double(p_low), double(p_high), number)) {
      r_value = std::clamp(static_cast<long long>(std::trunc(number)), p_low, p_high);
      return true;
    }
  }
  r_value = std::clamp(value, p_low, p_high);
  return true;
}

// Decimal, or hexadecimal after "0x": a typed "042" is 42, not the octal 34 that scanf's %i reads.
bool scanInt(const char* p_text, int32_t& r_value) {
  if (!p_text) return false;
  const char* digits = p_text;
  while (*digits == ' ' || *digits == '\t') ++digits;
  if (*digits == '+' || *digits == '-') ++digits;
  const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  long long value = 0;
  if (!scanClamped(p_text, hex ? 16 : 10, INT32_MIN, INT32_MAX, value)) return false;
  r_value = static_cast<int32_t>(value);
  return true;
}

// A typed value that is no finite float ("nan", "inf", 1e39) is refused: a bound float is
// stored, shaded and written as a number, and such a value would be none.
bool scanFloat(const char* p_text, float& r_value) { return readTypedFloat(p_text, r_value); }

bool truthy(float p_value) { return p_value != 0.0f; }  // NaN counts as true
int32_t truncate(float p_value) {
  if (std::isnan(p_value)) return 0;
  if (p_value >= 2147483647.0f) return 2147483647;
  if (p_value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(p_value);
}
int64_t truncate64(float p_value) {
  if (std::isnan(p_value)) return 0;
  if (p_value >= 9.2233720e18f) return INT64_MAX;
  if (p_value <= -9.2233720e18f) return INT64_MIN;
  return static_cast<int64_t>(p_value);
}
void commasToDots(std::string& r_text) {
  for (char& c : r_text)
    if (c == ',') c = '.';
}

// How one variable type reads and writes through the converter protocol.
template <class T>
struct Access;

template <>
struct Access<float> {
  static bool toString(float v, std::string& r) { return r = format("%f", static_cast<double>(v)), true; }
  static bool parse(const char* t, float& r) { return scanFloat(t, r); }
  static int32_t getInt(float v) { return truncate(v); }
  static float getFloat(float v) { return v; }
  static bool getBool(float v) { return truthy(v); }
  static float fromInt(int32_t i) { return static_cast<float>(i); }
  static float fromFloat(float x) { return x; }
  static float fromBool(bool b) { return b ? 1.0f : 0.0f; }
  static bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
  static void normalize(std::string& r) { commasToDots(r); }
};

template <>
struct Access<bool> {
  static bool toString(bool v, std::string& r) {
    r.assign(1, v ? '1' : '0');
    return true;
  }
  static bool parse(const char* t, bool& r) {
    int32_t i = 0;
    if (!scanInt(t, i)) return false;
    r = i != 0;
    return true;
  }
  static int32_t getInt(bool v) { return v ? 1 : 0; }
  static float getFloat(bool v) { return v ? 1.0f : 0.0f; }
  static bool getBool(bool v) { return v; }
  static bool fromInt(int32_t i) { return i != 0; }
  static bool fromFloat(float x) { return truthy(x); }
  static bool fromBool(bool b) { return b; }
  static bool same(bool a, bool b) { return a == b; }
  static void normalize(std::string&) {}
};

// Integer types: the text form and whether text entry is possible differ.
template <class T, class Wide>
struct IntegerAccess {
  static int32_t getInt(T v) { return static_cast<int32_t>(v); }
  static float getFloat(T v) { return static_cast<float>(v); }
  static bool getBool(T v) { return v != 0; }
  static T fromInt(int32_t i) { return static_cast<T>(i); }
  static T fromFloat(float x) { return static_cast<T>(static_cast<Wide>(truncate64(x))); }
  static T fromBool(bool b) { return b ? 1 : 0; }
  static bool same(T a, T b) { return a == b; }
  static void normalize(std::string&) {}
  static bool toString(T v, std::string& r) { return r = std::to_string(v), true; }
  static bool parse(const char*, T&) { return false; }  // no text entry
};

template <>
struct Access<int32_t> : IntegerAccess<int32_t, int32_t> {
  static int32_t fromFloat(float x) { return truncate(x); }
  static bool parse(const char* t, int32_t& r) { return scanInt(t, r); }
};

template <>
struct Access<uint32_t> : IntegerAccess<uint32_t, int64_t> {
  static bool parse(const char* t, uint32_t& r) {
    if (!t) return false;
    // "%u" takes a minus sign and wraps the number: a negative entry is refused instead.
    const char* first = t;
    while (*first == ' ' || *first == '\t') ++first;
    if (*first == '-') return false;
    long long wide = 0;
    if (!scanClamped(t, 10, 0, UINT32_MAX, wide)) return false;
    r = static_cast<uint32_t>(wide);
    return true;
  }
};

template <>
struct Access<int16_t> : IntegerAccess<int16_t, int32_t> {
  static int16_t fromFloat(float x) { return static_cast<int16_t>(truncate(x)); }
};
template <>
struct Access<char> : IntegerAccess<char, int32_t> {
  static int32_t getInt(char v) { return static_cast<signed char>(v); }
  static float getFloat(char v) { return static_cast<signed char>(v); }
  static char fromFloat(float x) { return static_cast<char>(truncate(x)); }
  static bool toString(char v, std::string& r) { return r = std::to_string(static_cast<signed char>(v)), true; }
};
template <>
struct Access<uint8_t> : IntegerAccess<uint8_t, int32_t> {
  static uint8_t fromFloat(float x) { return static_cast<uint8_t>(truncate(x)); }
};
template <>
struct Access<unsigned long long> : IntegerAccess<unsigned long long, unsigned long long> {
  static unsigned long long fromInt(int32_t i) { return static_cast<unsigned long long>(static_cast<int64_t>(i)); }
  static unsigned long long fromFloat(float x) {
    if (std::isnan(x) || x <= 0.0f) return x <= -1.0f ? static_cast<unsigned long long>(truncate64(x)) : 0;
    if (x >= 1.8446744e19f) return ~0ull;
    return static_cast<unsigned long long>(x);
  }
};

template <>
struct Access<ValueTracker::HexInt> {
  using H = ValueTracker::HexInt;
  static bool toString(H v, std::string& r) {
    char buffer[128];
    int length = std::snprintf(buffer, sizeof(buffer), "%.6x", static_cast<unsigned>(v.value));  // "%0.6x": at least six digits
    if (length < 0) return false;
    r = buffer;
    return true;
  }
  static bool parse(const char* t, H& r) {
    CLocaleScope c;
    unsigned value = 0;
    if (!t) return false;
    const char* first = t;
    while (*first == ' ' || *first == '\t') ++first;
    // A colour written the way the program copies one, "#" before its digits, reads as the digits.
    if (*first == '#') t = ++first;
    // Past eight digits the colour or mask is held at ffffffff rather than cut to its low digits.
    long long wide = 0;
    if (*first != '-' && scanClamped(t, 16, 0, UINT32_MAX, wide)) {
      r.value = static_cast<int32_t>(static_cast<uint32_t>(wide));
      return true;
    }
    if (std::sscanf(t, "%x", &value) != 1) return false;
    r.value = static_cast<int32_t>(value);
    return true;
  }
  static int32_t getInt(H v) { return v.value; }
  static float getFloat(H v) { return static_cast<float>(v.value); }
  static bool getBool(H v) { return v.value != 0; }
  static H fromInt(int32_t i) { return {i}; }
  static H fromFloat(float x) { return {truncate(x)}; }
  static H fromBool(bool b) { return {b ? 1 : 0}; }
  static bool same(H a, H b) { return a.value == b.value; }
  static void normalize(std::string&) {}
};

template <>
struct Access<std::string> {
  static bool toString(const std::string& v, std::string& r) { return r = v, true; }
  static bool parse(const char* t, std::string& r) { return r = t ? t : "", true; }
  static int32_t getInt(const std::string& v) {
    int32_t i = 0;
    return scanInt(v.c_str(), i) ? i : 0;
  }
  static float getFloat(const std::string& v) {
    float x = 0;
    return scanFloat(v.c_str(), x) ? x : 0.0f;
  }
  static bool getBool(const std::string& v) {
    int32_t i = 0;
    return scanInt(v.c_str(), i) && i != 0;
  }
  static std::string fromInt(int32_t i) { return format("%i", i); }
  static std::string fromFloat(float x) { return format("%f", static_cast<double>(x)); }
  static std::string fromBool(bool b) { return std::string(1, b ? '1' : '0'); }
  static bool same(const std::string& a, const std::string& b) { return a == b; }
  static void normalize(std::string&) {}
};

// A bound variable and the last value the converter wrote or saw.
template <class T>
class TypedConverter final : public ValueTracker::Converter {
 public:
  explicit TypedConverter(T* p_target) : m_target(p_target), m_cache(*p_target) {}

  bool toString(std::string& r_out) override { return Access<T>::toString(*m_target, r_out); }
  // Writes the target only: the poll after a commit tells whether the value changed.
  bool fromString(const char* p_text) override { return Access<T>::parse(p_text, *m_target); }
  int32_t getInt() override { return Access<T>::getInt(*m_target); }
  float getFloat() override { return Access<T>::getFloat(*m_target); }
  bool getBool() override { return Access<T>::getBool(*m_target); }
  void setInt(int32_t p_value) override { store(Access<T>::fromInt(p_value)); }
  void setFloat(float p_value) override { store(Access<T>::fromFloat(p_value)); }
  void setBool(bool p_value) override { store(Access<T>::fromBool(p_value)); }
  bool pollChanged() override {
    if (Access<T>::same(*m_target, m_cache)) return false;
    m_cache = *m_target;
    return true;
  }
  void normalizeText(std::string& r_text) override { Access<T>::normalize(r_text); }

 private:
  void store(const T& p_value) {
    *m_target = p_value;
    m_cache = p_value;
  }

  T* m_target;
  T m_cache;
};

// A getter and setter; reads without a getter answer -1, -1.0, false and writes without a
// setter are ignored.
template <class T>
class LambdaConverter final : public ValueTracker::Converter {
 public:
  LambdaConverter(const Function<T()>& p_get, const Function<void(T)>& p_set) : m_get(p_get), m_set(p_set) {
    // The cache starts from the getter, so the first poll reports only real changes.
    if (m_get) m_cache = m_get();
  }

  bool toString(std::string& r_out) override { return m_get && Access<T>::toString(m_get(), r_out); }
  bool fromString(const char* p_text) override {
    T value{};
    if (!m_set || !Access<T>::parse(p_text, value)) return false;
    m_cache = value;
    m_set(value);
    return true;
  }
  int32_t getInt() override { return m_get ? Access<T>::getInt(m_get()) : -1; }
  float getFloat() override { return m_get ? Access<T>::getFloat(m_get()) : -1.0f; }
  bool getBool() override { return m_get ? Access<T>::getBool(m_get()) : false; }
  void setInt(int32_t p_value) override { set(Access<T>::fromInt(p_value)); }
  void setFloat(float p_value) override { set(Access<T>::fromFloat(p_value)); }
  void setBool(bool p_value) override { set(Access<T>::fromBool(p_value)); }
  bool pollChanged() override {
    if (!m_get) return false;
    T value = m_get();
    // Plain equality: a getter returning NaN reports a change at every poll.
    if constexpr (std::is_same_v<T, float>) {
      if (value == m_cache) return false;
    } else {
      if (Access<T>::same(value, m_cache)) return false;
    }
    m_cache = value;
    return true;
  }
  void normalizeText(std::string& r_text) override { Access<T>::normalize(r_text); }

 private:
  void set(const T& p_value) {
    if (!m_set) return;
    m_set(p_value);
    m_cache = p_value;
  }

  Function<T()> m_get;
  Function<void(T)> m_set;
  T m_cache{};
};

}  // namespace

ValueTracker::ValueTracker() { bindFloat(&m_ownValue); }

void ValueTracker::install(Converter* p_converter, bool p_unsigned) {
  if (p_converter != m_converter.get()) m_converter = p_converter;
  m_unsigned = p_unsigned;
  refreshFromValue();
}

void ValueTracker::bindFloat(float* p_value) { install(new TypedConverter<float>(p_value)); }
void ValueTracker::bindBool(bool* p_value) { install(new TypedConverter<bool>(p_value)); }
void ValueTracker::bindInt(int32_t* p_value) { install(new TypedConverter<int32_t>(p_value)); }
void ValueTracker::bindUnsigned(uint32_t* p_value) { install(new TypedConverter<uint32_t>(p_value), true); }
void ValueTracker::bindShort(int16_t* p_value) { install(new TypedConverter<int16_t>(p_value)); }
void ValueTracker::bindChar(char* p_value) { install(new TypedConverter<char>(p_value)); }
void ValueTracker::bindUnsignedChar(uint8_t* p_value) { install(new TypedConverter<uint8_t>(p_value), true); }
void ValueTracker::bindUInt64(unsigned long long* p_value) {
  install(new TypedConverter<unsigned long long>(p_value), true);
}
void ValueTracker::bindHexInt(int32_t* p_value) {
  static_assert(sizeof(HexInt) == sizeof(int32_t), "the tag is the integer");
  install(new TypedConverter<HexInt>(reinterpret_cast<HexInt*>(p_value)));
}
void ValueTracker::bindString(std::string* p_value) { install(new TypedConverter<std::string>(p_value)); }

void ValueTracker::trackBoolLambda(const Function<bool()>& p_get, const Function<void(bool)>& p_set) {
  install(new LambdaConverter<bool>(p_get, p_set));
}
void ValueTracker::trackFloatLambda(const Function<float()>& p_get, const Function<void(float)>& p_set) {
  install(new LambdaConverter<float>(p_get, p_set));
}
void ValueTracker::trackIntLambda(const Function<int32_t()>& p_get, const Function<void(int32_t)>& p_set) {
  install(new LambdaConverter<int32_t>(p_get, p_set));
}
void ValueTracker::trackStringLambda(const Function<std::string()>& p_get,
                                     const Function<void(std::string)>& p_set) {
  install(new LambdaConverter<std::string>(p_get, p_set));
}

}  // namespace orvo
