// GradientHandle: one colour handle of a GradientData, a plain value record.
#pragma once

#include <cstdint>

namespace orvo {

struct GradientHandle {
  float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // red, green, blue, opacity; linear, 0..1
  float position = 0.0f;                       // place on the ramp, 0..1
  // Absolute position of the weight between the previous handle and this one (where the ramp
  // reaches the mean of the two colours); meaningless for the first handle.
  float weight = 0.0f;
  // The same weight as a fraction of the interval from the previous handle to this one. This is
  // the master form: weights follow the fractions whenever positions change.
  float weightFraction = 0.0f;
  // Identity from one process-wide counter; never stored in files.
  int32_t uid = 0;
};

}  // namespace orvo
