// One key of an animated value, and the interpolation modes.
//
// KeyFrame is a plain 32-byte little-endian record without padding. The same image is what a
// scene file stores in each "kfval" block and what the packed form stores per key, so packing
// and unpacking are single copies; its layout is checked at compile time below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo {

// Interpolation of the segment that starts at a key. Scripts name them by these words.
enum KeyFrameMode : int32_t {
  KEYFRAME_LINEAR = 0,
  KEYFRAME_SPLINE = 1,
  KEYFRAME_STEP = 2,
  KEYFRAME_SPLINE_BREAK = 3,
};

struct KeyFrame {
  double value = 0.0;     // the value at this key
  int32_t lerptype = 0;   // KeyFrameMode of the segment starting here (other numbers are kept)
  uint32_t frame = 0;     // whole frame number
  double weighIn = 1.0;   // spline: tangent weight, splineBreak: tangent offset, towards the previous key
  double weighOut = 1.0;  // the same towards the next key
};

static_assert(sizeof(KeyFrame) == 32, "KeyFrame is a 32-byte record");
static_assert(offsetof(KeyFrame, value) == 0 && offsetof(KeyFrame, lerptype) == 8 && offsetof(KeyFrame, frame) == 12 &&
                  offsetof(KeyFrame, weighIn) == 16 && offsetof(KeyFrame, weighOut) == 24,
              "KeyFrame fields sit at their stored offsets");

// "linear", "spline", "step", "splineBreak"; null for other numbers.
const char* keyFrameModeName(int32_t p_mode);
// The mode of one of those words; false for any other text.
bool keyFrameModeFromName(const char* p_name, int32_t& r_mode);

}  // namespace orvo
