// Four-character codes of scene-object kinds: the first letter is the most significant byte
// ("MSHO" is 0x4D53484F).
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

constexpr uint32_t fourCC(const char (&p_code)[5]) {
  return uint32_t(uint8_t(p_code[0])) << 24 | uint32_t(uint8_t(p_code[1])) << 16 | uint32_t(uint8_t(p_code[2])) << 8 |
         uint32_t(uint8_t(p_code[3]));
}

// The four letters of a code, most significant first; bytes that are not printable show as '?'.
inline std::string fourCCText(uint32_t p_code) {
  std::string text(4, '?');
  for (int i = 0; i < 4; ++i) {
    const char c = char((p_code >> (24 - 8 * i)) & 0xFF);
    if (c >= 32 && c < 127) text[size_t(i)] = c;
  }
  return text;
}

}  // namespace orvo
