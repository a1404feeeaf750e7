// Measuring, word-wrapping, eliding and hit-testing GUI text in a TextStyle's bitmap font.
//
// Text is UTF-8 and is laid out by code point: code points 0-255 select their Latin-1 glyph,
// larger ones the glyph of '?', and a byte that does not start a valid UTF-8 sequence stands
// for itself. Offsets and lengths are bytes; the style's character limit counts code points.
//
// Layout is in cell units with the pen starting at (0, 0): '\n' starts a new line, '\t' moves
// to the next multiple of 2, any other character advances by its glyph's width plus the
// letter spacing. Every operation does nothing (false, 0, empty) without a text or a font.
#pragma once

#include <cstdint>
#include <string>

#include "resource/textstyle.h"

namespace orvo {

// One character of p_text at p_offset (p_offset < p_length): its glyph index and byte length.
struct TextChar {
  uint8_t glyph;
  uint32_t bytes;
};
TextChar decodeTextChar(const char* p_text, uint32_t p_offset, uint32_t p_length);

// Width of the widest line and height of all lines, in GUI units, of the text wrapped to the
// style's box width (when above 0). p_maxLength bytes at most (all when negative).
bool measureText(const TextStyle& p_style, float& r_width, float& r_height, const char* p_text,
                 int32_t p_maxLength = -1);
float measureTextWidth(const TextStyle& p_style, const char* p_text, int32_t p_maxLength = -1);
// As measureText without wrapping.
bool measureTextRaw(const TextStyle& p_style, float& r_width, float& r_height, const char* p_text,
                    uint32_t p_length);

// Replaces spaces and tabs by line breaks so that lines fit the style's box width (nothing when
// it is not above 0). A word longer than the width stays whole.
void wrapText(const TextStyle& p_style, std::string& r_text);

// The text cut to fit p_width GUI units with "..." in its middle; unchanged when it fits, empty
// when not even three letters and the dots fit.
std::string elideText(const TextStyle& p_style, const std::string& p_text, float p_width);

// The byte offset of the character at (p_x, p_y) in the wrapped text, x to the right and y
// down from the top of the first line: a point at or right of a character's left edge counts
// that character. 0 for y < 0.
int32_t textIndexAt(const TextStyle& p_style, float p_x, float p_y, const char* p_text);

}  // namespace orvo
