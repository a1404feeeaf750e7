// kvtool gui color: the program's shared colour conversions.
//   gui color srgb2lin X...   srgbToLinear of each value, one "%.9g" per line
//   gui color lin2srgb X...   linearToSrgb of each value, likewise
//   gui color hsv2rgb H S V   -> rgb=R G B (hue in degrees)
//   gui color rgb2hsv R G B   -> hsv=H S V
// Values are taken as given: nothing is clamped here beyond what the conversions do.
#include <cstdio>
#include <string>
#include <vector>

#include "gui/colorpicker.h"
#include "image/srgb.h"
#include "kvtool.h"
#include "kvtool_gui.h"

namespace kvtool {

namespace {

const char* kColorUsage = "gui color srgb2lin|lin2srgb X... | hsv2rgb H S V | rgb2hsv R G B";

bool parseFloats(const Args& p_args, size_t p_first, float* r_values, size_t p_count) {
  for (size_t i = 0; i < p_count; ++i) {
    double value = 0.0;
    if (!parseDouble(p_args[p_first + i], value)) return false;
    r_values[i] = static_cast<float>(value);
  }
  return true;
}

}  // namespace

int runGuiColor(const Args& p_args) {
  const std::string op = p_args.size() > 1 ? p_args[1] : "";
  if ((op == "srgb2lin" || op == "lin2srgb") && p_args.size() > 2) {
    std::vector<float> values(p_args.size() - 2);
    if (!parseFloats(p_args, 2, values.data(), values.size())) return fail(std::string("usage: ") + kColorUsage);
    for (float v : values) std::printf("%.9g\n", op == "srgb2lin" ? orvo::srgbToLinear(v) : orvo::linearToSrgb(v));
    return 0;
  }
  if ((op == "hsv2rgb" || op == "rgb2hsv") && p_args.size() == 5) {
    float in[3], out[3];
    if (!parseFloats(p_args, 2, in, 3)) return fail(std::string("usage: ") + kColorUsage);
    if (op == "hsv2rgb") {
      orvo::hsvToRgb(out, in);
      std::printf("rgb=%.9g %.9g %.9g\n", out[0], out[1], out[2]);
    } else {
      orvo::rgbToHsv(out, in);
      std::printf("hsv=%.9g %.9g %.9g\n", out[0], out[1], out[2]);
    }
    return 0;
  }
  return fail(std::string("usage: ") + kColorUsage);
}

}  // namespace kvtool
