/*
 * Maps an identifier to a repeatable colour; the word and hex forms both go through the same three
 * bytes, so they agree.
 */
#include "bake/bakeidcolor.h"

#include <cmath>
#include <cstdio>

#include "gui/colorpicker.h"

namespace orvo {

void bakeIdColor(uint32_t p_id, uint8_t r_rgb[3]) {
  const float hsv[3] = {std::fmod(float(double(p_id) * 360.0 * 0.618033988749895), 360.0f), 1.0f, 1.0f};
  float rgb[3];
  hsvToRgb(rgb, hsv);
  for (int c = 0; c < 3; ++c) {
    const float v = rgb[c] * 255.0f;
    // Truncates after clamping: identifier 1 has green 0.2918, so 74.4 becomes 74 (4A).
    r_rgb[c] = v <= 0.0f ? 0 : v >= 255.0f ? 255 : uint8_t(v);
  }
}

uint32_t bakeIdColorWord(uint32_t p_id) {
  uint8_t rgb[3];
  bakeIdColor(p_id, rgb);
  return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | 0xFF000000u;
}

std::string bakeIdColorHex(uint32_t p_id) {
  uint8_t rgb[3];
  bakeIdColor(p_id, rgb);
  char text[8];
  std::snprintf(text, sizeof(text), "%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
  return text;
}

}  // namespace orvo
