/*
 * Translates between interpolation mode numbers and their words through one table indexed by mode,
 * so its order must match KeyFrameMode and its length the bounds below.
 */
#include "anim/keyframe.h"

#include <cstring>

namespace orvo {

namespace {
const char* const kModeNames[] = {"linear", "spline", "step", "splineBreak"};
}

const char* keyFrameModeName(int32_t p_mode) {
  if (p_mode < 0 || p_mode > 3) return nullptr;
  return kModeNames[p_mode];
}

bool keyFrameModeFromName(const char* p_name, int32_t& r_mode) {
  if (!p_name) return false;
  for (int32_t i = 0; i < 4; ++i) {
    if (std::strcmp(p_name, kModeNames[i]) == 0) {
      r_mode = i;
      return true;
    }
  }
  return false;
}

}  // namespace orvo
