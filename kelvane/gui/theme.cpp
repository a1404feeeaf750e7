#include "gui/theme.h"

#include "core/numbertext.h"
#include "image/srgb.h"

namespace orvo {

namespace {

// The hex text's colour with red, green and blue decoded from sRGB.
ThemeColor makeThemeColor(const char* p_hex) {
  ThemeColor color{};
  parseHexColor(p_hex, color.r, color.g, color.b, color.a);
  color.r = srgbToLinear(color.r);
  color.g = srgbToLinear(color.g);
  color.b = srgbToLinear(color.b);
  return color;
}

}  // namespace

// Function-local statics: thread-safe one-time creation, then only a reference is returned.
#define ORVO_THEME_COLOR(NAME, HEX)                     \
  const ThemeColor& NAME() {                            \
    static const ThemeColor s_color = makeThemeColor(HEX); \
    return s_color;                                     \
  }

ORVO_THEME_COLOR(themeColorAccent, "#93d93d")
ORVO_THEME_COLOR(themeColorGray40, "#404040")
ORVO_THEME_COLOR(themeColorGray4D, "#4d4d4d")
ORVO_THEME_COLOR(themeColorGray26, "#262626")
ORVO_THEME_COLOR(themeColorGray6C, "#6c6c6c")
ORVO_THEME_COLOR(themeColorGray26B, "#262626")
ORVO_THEME_COLOR(themeColorGrayCB, "#cbcbcb")
ORVO_THEME_COLOR(themeColorGray6D, "#6d6d6d")
ORVO_THEME_COLOR(themeColorWhite, "#ffffff")
ORVO_THEME_COLOR(themeColorWhiteB, "#ffffff")

#undef ORVO_THEME_COLOR

}  // namespace orvo
