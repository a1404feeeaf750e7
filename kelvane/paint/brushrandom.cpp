// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/brushrandom.h"

#include <cstring>

namespace orvo {

namespace {

// Steps a state held by the caller once per draw, and n times for a mean of n, so the same start
// state and order of calls repeat the same values.
uint32_t step(uint32_t& r_state) {
  r_state = r_state * 214013u + 2531011u;
  return r_state;
}

}  // namespace

float nextRandom(uint32_t& r_state) {
  // The top 16 state bits fill the upper mantissa of a float with the exponent of 1.0, giving 1 up
  // to just below 2. State 0 steps to 2531011, whose top bits are 38, so the result is 38 / 65536.
  const uint32_t bits = 0x3F800000u | ((step(r_state) >> 16) << 7);
  float value;
  std::memcpy(&value, &bits, 4);
  return value - 1.0f;
}

float nextRandomRange(uint32_t& r_state, float p_a, float p_b) { return p_a + (p_b - p_a) * nextRandom(r_state); }

float nextRandomMean(uint32_t& r_state, int32_t p_n) {
  const int32_t n = p_n < 1 ? 1 : p_n;
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) sum += nextRandom(r_state);
  return sum / float(n);
}

float nextRandomMeanRange(uint32_t& r_state, float p_a, float p_b, int32_t p_n) {
  return p_a + (p_b - p_a) * nextRandomMean(r_state, p_n);
}

int32_t nextRandomInt(uint32_t& r_state) { return int32_t(step(r_state) >> 16); }

}  // namespace orvo
