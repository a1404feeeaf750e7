// Small readers for the program's own text files (preferences, recent files, post-effect
// presets, material text, texture references, the shader cache index). They read from any
// standard character input stream and never report errors: an exhausted input gives an empty
// or partial text. Whitespace is space, tab, line feed and carriage return.
#pragma once

#include <iosfwd>
#include <string>

namespace orvo {

// Skips spaces and tabs, then takes characters until p_delimiter, a line feed or a carriage
// return (consumed, not stored) or the end of the input; trailing spaces and tabs are removed.
// Delimiter 0 reads whole lines. After "\r\n" the next call meets the "\n" and returns "".
void readTextLine(std::istream& p_input, std::string& r_text, char p_delimiter = 0);
// Skips whitespace, then takes characters until whitespace or a NUL (consumed, not stored).
void readToken(std::istream& p_input, std::string& r_text);
// Like readToken, but a part in double quotes keeps its whitespace; the second quote ends the
// token. The quotes are not stored.
void readQuotedToken(std::istream& p_input, std::string& r_text);
// Skips spaces and tabs (and line ends when asked) and returns the next character without
// taking it; EOF at the end.
int skipBlanks(std::istream& p_input, bool p_lineEnds);
// Removes a UTF-8 byte-order mark from the start of a file's text: text editors on Windows
// begin UTF-8 files with one, and left in it would hide the first key or keyword. True when
// there was one.
bool dropByteOrderMark(std::string& r_text);

}  // namespace orvo
