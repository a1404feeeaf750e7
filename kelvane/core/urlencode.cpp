/*
 * Percent-encodes a string byte by byte: bytes accepted by staysAsIs are copied, the others are
 * escaped.
 */
#include "core/urlencode.h"

namespace orvo {

namespace {
bool staysAsIs(unsigned char p_char) {
  return (p_char >= 'a' && p_char <= 'z') || (p_char >= 'A' && p_char <= 'Z') || (p_char >= '0' && p_char <= '9') ||
         p_char == '-' || p_char == '.' || p_char == '_';
}
}  // namespace

std::string urlEncode(const std::string& p_text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(p_text.size());
  // The unsigned type keeps bytes from 0x80 up positive, so c >> 4 stays within kHex.
  for (unsigned char c : p_text) {
    if (staysAsIs(c)) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace orvo
