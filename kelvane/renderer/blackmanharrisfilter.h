// Sub-pixel jitter distributed like a four-term Blackman-Harris pixel filter three pixels wide.
//
// The cumulative distribution of the window is a constant table computed when the program is
// compiled (no sine at run time, no table built on first use); a lookup inverts it by one
// binary search and a linear interpolation inside the bracketing interval. Nothing here holds
// state, allocates or calls a trigonometric function at run time except blackmanHarrisCdf
// itself, which evaluates the closed form.
#pragma once

#include <array>
#include <cstddef>

namespace orvo {

namespace blackmanharris_detail {

// sin in double precision for constant evaluation: the argument is reduced to [-pi/2, pi/2]
// and summed as a Taylor series until the terms fall below 1e-20 (accurate to the last bit or
// two of a double over the reduced range, far below the float rounding of the table; few enough
// steps for every compiler's constant evaluator).
constexpr double constSin(double p_x) {
  constexpr double kPi = 3.141592653589793;
  constexpr double kTwoPi = 6.283185307179586;
  constexpr double kHalfPi = 1.5707963267948966;
  double x = p_x;
  while (x > kPi) x -= kTwoPi;
  while (x < -kPi) x += kTwoPi;
  if (x > kHalfPi) x = kPi - x;
  if (x < -kHalfPi) x = -kPi - x;
  double term = x, sum = x;
  const double x2 = x * x;
  for (int n = 1; n < 40; ++n) {
    term *= -x2 / double((2 * n) * (2 * n + 1));
    sum += term;
    if (term < 1e-20 && term > -1e-20) break;
  }
  return sum;
}

}  // namespace blackmanharris_detail

constexpr size_t kBlackmanHarrisCdfSize = 2048;

// The cumulative distribution of the Blackman-Harris window of width p_w centred on 0 at the
// offset p_x (-p_w/2 .. p_w/2), computed in double from the float inputs: 0 at -w/2, 1/2 at 0,
// 1 at w/2 (clamped to [0, 1]). The constants are the window's coefficients 0.35875, 0.48829, 0.14128 and
// 0.01168 times 12 pi, 6, 3 and 2 (the offset term times 6 pi).
constexpr float blackmanHarrisCdf(float p_x, float p_w) {
  const double x = p_x, w = p_w;
  const double sum = w * 6.76228360255877 + x * 13.52456720511754 +
                     w * 2.9297406448356 * blackmanharris_detail::constSin(6.283185307179586 * x / w) +
                     w * 0.423839138911557 * blackmanharris_detail::constSin(12.566370614359172 * x / w) +
                     w * 0.02335978448943 * blackmanharris_detail::constSin(18.84955592153876 * x / w);
  // Rounding leaves a few 1e-17 below 0 at the left edge; a distribution stays in [0, 1].
  const double cdf = sum / (w * 13.52456720511754);
  return float(cdf < 0.0 ? 0.0 : cdf > 1.0 ? 1.0 : cdf);
}

namespace blackmanharris_detail {

constexpr std::array<float, kBlackmanHarrisCdfSize> makeCdfTable() {
  std::array<float, kBlackmanHarrisCdfSize> table{};
  for (size_t i = 0; i < kBlackmanHarrisCdfSize; ++i)
    table[i] = blackmanHarrisCdf(float(3.0 * (double(i) / double(kBlackmanHarrisCdfSize) - 0.5)), 3.0f);
  return table;
}

}  // namespace blackmanharris_detail

// Entry i is blackmanHarrisCdf(3 (i/2048 - 1/2), 3): entry 0 is 0, entry 1024 is 0.5, entry
// 2047 is just below 1, and the entries never decrease.
inline constexpr std::array<float, kBlackmanHarrisCdfSize> kBlackmanHarrisCdfTable =
    blackmanharris_detail::makeCdfTable();

// A uniform number u in [0, 1) to a sub-pixel offset in [-1.5, 1.5) pixels distributed like the
// window: the linear interpolation of the inverse distribution between the two table entries
// that bracket u. Values outside [0, 1) are clamped to the table's ends (-1.5 below 0, the
// last interval's end, 1.5, at 1 and above); NaN gives -1.5.
float sampleBlackmanHarrisOffset(float p_u);

}  // namespace orvo
