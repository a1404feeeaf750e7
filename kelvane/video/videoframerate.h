// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// A video's frame rate as the exact fraction its files carry.
#pragma once

#include <cstdint>

namespace orvo {

struct VideoFrameRate {
  int32_t num = 0;  // frames ...
  int32_t den = 1;  // ... per this many seconds
};

// The fraction for a rate in frames per second, chosen in this order:
//   - a whole rate (within 1e-5 of the rate) is n/1: 24, 25, 30, 60;
//   - the broadcast rates one thousandth below a whole rate are n·1000/1001: 29.97 gives
//     30000/1001, 23.976 gives 24000/1001, 59.94 gives 60000/1001;
//   - any other rate is the nearest fraction with a denominator up to 1001 (the smallest
//     denominator among equals): 0.5 gives 1/2, 12.5 gives 25/2.
// num is 0 when the rate is not finite, not above 0, or has no such fraction with a numerator
// from 1 to 2^31 - 1 (far below 1/1001 or above 2^31 - 1 frames per second).
VideoFrameRate videoFrameRateFraction(float p_framesPerSecond);

}  // namespace orvo
