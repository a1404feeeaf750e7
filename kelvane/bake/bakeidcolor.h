// The colour of an identifier in the identifier, UV island maps and the island SVG: hue
// i x 360 x 0.618033988749895 degrees (in double precision, then modulo 360 in single
// precision), full saturation and value, each channel x 255 truncated. Neighbouring
// identifiers are far apart in hue; identifier 0 is pure red, 1 is 004AFF, 2 is 94FF00.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

// Identifiers the maps can tell apart: 2^24 (the island index travels as an exact float).
constexpr uint32_t kBakeIdLimit = 16777216u;

void bakeIdColor(uint32_t p_id, uint8_t r_rgb[3]);
// Red in the lowest byte, then green and blue (an RGBA8 word with alpha 255).
uint32_t bakeIdColorWord(uint32_t p_id);
// Six upper-case hexadecimal digits, red first ("FF0000").
std::string bakeIdColorHex(uint32_t p_id);

}  // namespace orvo
