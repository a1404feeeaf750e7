// JSONWriter: the streaming JSON writer of every JSON text the exporters write (the glTF
// document, the web-viewer package's files and the text its entry signatures cover). The caller
// emits keys, values, objects and arrays in their final order; the writer adds separators, line
// breaks, quotes and the written form of numbers by fixed rules, so the same calls always give
// the same bytes. There is no document tree and no reordering.
//
// Layout: a multiline scope puts a line feed after its opener, ",\n" between members and a line
// feed before its closer; a compact scope separates its members by single commas. Nothing is
// ever indented and no blank follows a colon.
//
// Numbers: integers in decimal; floats widened to double and every double written as printf's
// %.19g in the C locale (whatever the process locale is), so 0.1f is 0.1000000014901161194 and
// -0.0 is -0. JSON has no spelling for infinities and NaN: they are written as 0 and counted in
// nonFiniteCount(), and the caller warns once.
//
// Strings (values and keys alike): '"' and '\' are escaped, a line feed becomes \n, every other
// byte below 0x20 an underscore, and while asciiOnly is set every byte of 0x80 and above an
// underscore too (one per UTF-8 byte); without it well-formed UTF-8 passes unchanged and each
// byte that forms no character becomes an underscore. A counted string ends at its first zero byte.
//
// Nothing fails and nothing is logged. One writer per document, on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

class JSONWriter {
 public:
  JSONWriter() = default;

  // Opens an object or array, after the separator and the key (null: no key). A multiline
  // scope breaks lines between its members.
  void beginObject(const char* p_key, bool p_multiline);
  void beginArray(const char* p_key, bool p_multiline);
  // Closes the innermost scope and counts it as a member of the scope around it; nothing when
  // no scope is open.
  void end();

  void value(const char* p_key, bool p_value);
  void value(const char* p_key, int32_t p_value);
  void value(const char* p_key, uint32_t p_value);
  void value(const char* p_key, int64_t p_value);
  void value(const char* p_key, float p_value);
  void value(const char* p_key, double p_value);
  void value(const char* p_key, const char* p_text);  // null writes an empty string
  void value(const char* p_key, const char* p_text, size_t p_length);
  void value(const char* p_key, const std::string& p_text) { value(p_key, p_text.data(), p_text.size()); }

  template <class T>
  void element(const T& p_value) {
    value(nullptr, p_value);
  }
  void element(const char* p_text, size_t p_length) { value(nullptr, p_text, p_length); }

  // A compact array of p_count values under the key.
  void arrayValue(const char* p_key, const float* p_values, size_t p_count);
  void arrayValue(const char* p_key, const double* p_values, size_t p_count);
  void arrayValue(const char* p_key, const uint32_t* p_values, size_t p_count);

  // The text written so far.
  const std::string& text() const { return m_text; }
  // How many infinite or NaN numbers were written as 0.
  uint32_t nonFiniteCount() const { return m_nonFinite; }

  // Takes effect from the next string.
  bool asciiOnly = true;

 private:
  struct Scope {
    int32_t count = 0;
    bool multiline = false;
    char closer = '}';
  };

  void separator();
  void key(const char* p_key);
  void open(const char* p_key, bool p_multiline, char p_opener, char p_closer);
  void counted();
  void string(const char* p_text, size_t p_length);
  void number(double p_value);
  void raw(const char* p_text, size_t p_length) { m_text.append(p_text, p_length); }

  std::string m_text;
  std::vector<Scope> m_scopes;
  uint32_t m_nonFinite = 0;
};

}  // namespace orvo
