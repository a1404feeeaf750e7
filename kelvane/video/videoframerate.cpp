// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "video/videoframerate.h"

#include <climits>
#include <cmath>

namespace orvo {

VideoFrameRate videoFrameRateFraction(float p_framesPerSecond) {
  const double rate = p_framesPerSecond;
  if (!std::isfinite(rate) || !(rate > 0.0)) return {};
  // A float holds about seven digits: rates this close to a fraction were meant as it.
  const double tolerance = 1e-5 * rate;
  const auto fits = [](double p_num) { return p_num >= 1.0 && p_num <= double(INT_MAX); };

  const double whole = std::nearbyint(rate);
  if (fits(whole) && std::fabs(whole - rate) <= tolerance) return {int32_t(whole), 1};
  const double broadcast = std::nearbyint(rate * 1.001) * 1000.0;
  if (fits(broadcast) && std::fabs(broadcast / 1001.0 - rate) <= tolerance) return {int32_t(broadcast), 1001};

  VideoFrameRate best;
  double bestError = INFINITY;
  for (int32_t den = 1; den <= 1001; ++den) {
    const double num = std::nearbyint(rate * den);
    if (!fits(num)) continue;
    // Equal fractions give equal quotients, so the strict test keeps the reduced one.
    const double error = std::fabs(num / den - rate);
    if (error < bestError) {
      bestError = error;
      best = {int32_t(num), den};
    }
  }
  return best;
}

}  // namespace orvo
