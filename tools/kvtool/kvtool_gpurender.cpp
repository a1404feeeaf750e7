// kvtool gpu verbs over the render front end:
//   gpu matrix perspective FOV ASPECT NEAR FAR BIAS
//   gpu matrix ortho LEFT RIGHT BOTTOM TOP NEAR FAR BIAS
//   gpu matrix perspective-infinite FOV ASPECT NEAR BIAS
// Matrices print as their 16 elements in storage order (column by column) on one line.
#include <cstdio>
#include <string>

#include "gpu_render_verbs.h"
#include "mat.h"

namespace kvtool {

namespace {

bool readFloats(const Args& p_args, size_t p_count, float* r_values) {
  for (size_t i = 0; i < p_count; ++i) {
    double value = 0.0;
    if (!parseDouble(p_args[i + 1], value)) {
      fail("gpu matrix: '" + p_args[i + 1] + "' is not a number");
      return false;
    }
    r_values[i] = static_cast<float>(value);
  }
  return true;
}

}  // namespace

int runGpuMatrix(const Args& p_args) {
  static const char* kUsage =
      "gpu matrix: usage: kvtool gpu matrix perspective FOV ASPECT NEAR FAR BIAS | ortho LEFT RIGHT BOTTOM TOP NEAR "
      "FAR BIAS | perspective-infinite FOV ASPECT NEAR BIAS";
  if (p_args.empty()) return fail(kUsage);
  const std::string& kind = p_args[0];
  size_t count = kind == "perspective" ? 5 : kind == "ortho" ? 7 : kind == "perspective-infinite" ? 4 : 0;
  if (count == 0 || p_args.size() != count + 1) return fail(kUsage);
  float v[7] = {};
  if (!readFloats(p_args, count, v)) return 1;
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::push();
  if (kind == "perspective")
    cpr::Mat::perspective(v[0], v[1], v[2], v[3], v[4]);
  else if (kind == "ortho")
    cpr::Mat::ortho(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  else
    cpr::Mat::perspectiveInfinite(v[0], v[1], v[2], v[3]);
  const float* m = cpr::Mat::getTop();
  // Adding zero prints a negative zero as 0.
  for (int i = 0; i < 16; ++i) std::printf(i ? " %.9g" : "%.9g", static_cast<double>(m[i]) + 0.0);
  std::printf("\n");
  cpr::Mat::pop();
  return 0;
}

}  // namespace kvtool
