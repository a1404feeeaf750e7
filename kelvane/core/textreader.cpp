/*
 * Reads lines and tokens from a stream one character at a time. Each reader first passes over
 * leading blanks through skip, then clears the caller's string and fills it until a stop
 * character, which it consumes, or the end of the input.
 */
#include "core/textreader.h"

#include <istream>

namespace orvo {

namespace {

bool isWhitespace(int p_c) { return p_c == ' ' || p_c == '\t' || p_c == '\n' || p_c == '\r'; }

void skip(std::istream& p_input, bool p_lineEnds) {
  for (;;) {
    // Peeking leaves the first character that is not skipped in the stream for the caller; the end
    // of the input matches no blank and so ends the loop.
    int c = p_input.peek();
    if (c == ' ' || c == '\t' || (p_lineEnds && (c == '\n' || c == '\r'))) {
      p_input.get();
      continue;
    }
    return;
  }
}

}  // namespace

void readTextLine(std::istream& p_input, std::string& r_text, char p_delimiter) {
  skip(p_input, false);
  r_text.clear();
  for (;;) {
    int c = p_input.get();
    if (c == std::char_traits<char>::eof()) break;
    // get() returns bytes as 0 to 255, so the delimiter is made unsigned too; a negative char
    // would never match.
    if (c == static_cast<unsigned char>(p_delimiter) || c == '\n' || c == '\r') break;
    r_text.push_back(static_cast<char>(c));
  }
  while (!r_text.empty() && (r_text.back() == ' ' || r_text.back() == '\t')) r_text.pop_back();
}

void readToken(std::istream& p_input, std::string& r_text) {
  skip(p_input, true);
  r_text.clear();
  for (;;) {
    int c = p_input.get();
    if (c == std::char_traits<char>::eof() || isWhitespace(c) || c == 0) break;
    r_text.push_back(static_cast<char>(c));
  }
}

void readQuotedToken(std::istream& p_input, std::string& r_text) {
  skip(p_input, true);
  r_text.clear();
  bool quoted = false;
  for (;;) {
    int c = p_input.get();
    // The byte 0xFF ends a token like the end of the input does.
    if (c == std::char_traits<char>::eof() || c == 0xFF) break;
    if (c == '"') {
      // The closing quote ends the token even with text right behind it: ab"c d"e gives "abc d"
      // and leaves the e for the next read.
      if (quoted) break;
      quoted = true;
      continue;
    }
    if (!quoted && isWhitespace(c)) break;
    r_text.push_back(static_cast<char>(c));
  }
}

int skipBlanks(std::istream& p_input, bool p_lineEnds) {
  skip(p_input, p_lineEnds);
  return p_input.peek();
}

bool dropByteOrderMark(std::string& r_text) {
  if (r_text.compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
  r_text.erase(0, 3);
  return true;
}

}  // namespace orvo
