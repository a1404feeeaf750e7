// The GUI's fixed dark theme: ten shared colours, linear RGBA, made once from their sRGB hex
// texts on first use and alive for the rest of the run. Callers must not change them. The two
// pairs with equal values are separate objects: code picks one by role.
#pragma once

namespace orvo {

struct ThemeColor {
  float r, g, b, a;
};

const ThemeColor& themeColorAccent();    // #93d93d
const ThemeColor& themeColorGray40();    // #404040
const ThemeColor& themeColorGray4D();    // #4d4d4d
const ThemeColor& themeColorGray26();    // #262626
const ThemeColor& themeColorGray6C();    // #6c6c6c
const ThemeColor& themeColorGray26B();   // #262626
const ThemeColor& themeColorGrayCB();    // #cbcbcb
const ThemeColor& themeColorGray6D();    // #6d6d6d
const ThemeColor& themeColorWhite();     // #ffffff
const ThemeColor& themeColorWhiteB();    // #ffffff

}  // namespace orvo
