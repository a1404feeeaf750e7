// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// StrokePoint: a surface sample of a brush stroke with the pen's dynamics.
#pragma once

#include "paint/paintsample.h"

namespace orvo {

struct StrokePoint : PaintSample {
  float pressure = 1.0f;
  float tilt = 1.0f;
  float fade = 0.0f;
};

}  // namespace orvo
