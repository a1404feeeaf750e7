// Drawing text through the GUI batch: glyph quads of the style's font sheet at the current GUI
// transform, scaled by (size x width scale, size), the first line's cell on the origin and
// later lines below it. At a fractional GUI scale the origin is moved to the nearest whole
// pixel so that glyphs stay sharp. Text is UTF-8, laid out as measuring lays it out.
#pragma once

#include <string>

#include "core/function.h"
#include "core/matrix.h"
#include "resource/textstyle.h"

namespace cpr {
class Texture;
}

namespace orvo {

void drawFormattedText(const TextStyle& p_style, const char* p_format, ...) __attribute__((format(printf, 2, 3)));
// Draws a text whose line breaks are already those of the style's box, as it stands (no
// formatting, no wrapping again): for a long text kept wrapped between frames.
void drawWrappedText(const TextStyle& p_style, const std::string& p_wrapped);
// Each glyph's quad goes through the transform, called with (pen x, pen y, size, text width,
// text height) in cell units; only its 2D part is used.
void drawFormattedTextTransformed(const TextStyle& p_style,
                                  const Function<matrix(float, float, float, float, float)>* p_glyphTransform,
                                  const char* p_format, ...) __attribute__((format(printf, 3, 4)));
// Highlight rectangles in the texture and the style's colour behind the characters from
// min(from, to) to max(from, to) - 1 (byte offsets), one per line the selection covers; nothing
// when from equals to or without a texture or font.
void drawTextSelection(const TextStyle& p_style, int32_t p_from, int32_t p_to, const cpr::Texture* p_texture,
                       const char* p_format, ...) __attribute__((format(printf, 5, 6)));
// The wrapped lines, each centred in the style's box width.
void drawTextCentredLines(const TextStyle& p_style, const char* p_format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace orvo
