// ObjTextBuffer: the text of an OBJ or MTL file built in memory and handed on in large pieces.
// Numbers are formatted as the C runtime's "%f" and "%i" would write them, through
// std::to_chars, which is several times faster than printf on the millions of numbers of a
// large mesh. Names are written with bytes below 0x20 and 0x7F replaced by '_', so a name can
// never start a line of its own.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace orvo {

class ObjTextBuffer {
 public:
  void text(const char* p_text) { m_text.append(p_text); }
  void text(const std::string& p_text) { m_text.append(p_text); }
  void character(char p_c) { m_text.push_back(p_c); }
  // "%f": fixed, six decimals.
  void number(float p_value) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof(digits), double(p_value), std::chars_format::fixed, 6);
    m_text.append(digits, result.ptr);
  }
  void integer(int64_t p_value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), p_value);
    m_text.append(digits, result.ptr);
  }
  void name(const std::string& p_name) {
    for (const char c : p_name) {
      const unsigned char u = static_cast<unsigned char>(c);
      m_text.push_back(u < 0x20 || u == 0x7F ? '_' : c);
    }
  }
  std::string& data() { return m_text; }
  size_t size() const { return m_text.size(); }
  void clear() { m_text.clear(); }

 private:
  std::string m_text;
};

}  // namespace orvo
