// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The clamp of brush validation: min(max(x, lo), hi) taken so that a NaN ends at hi.
#pragma once

namespace orvo {

inline float brushClamp(float p_x, float p_lo, float p_hi) {
  const float low = p_x < p_lo ? p_lo : p_x;
  return low < p_hi ? low : p_hi;
}

}  // namespace orvo
