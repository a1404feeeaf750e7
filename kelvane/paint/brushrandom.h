// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The jitter random numbers of brushes: a 32-bit linear congruential generator over a state
// the caller holds (state x 214013 + 2531011), its top 16 bits as a float in 0..1 (1 excluded,
// steps of 2^-16) or as an integer 0..65535.
#pragma once

#include <cstdint>

namespace orvo {

float nextRandom(uint32_t& r_state);
float nextRandomRange(uint32_t& r_state, float p_a, float p_b);
// The mean of n successive values (a bell around 0.5); n below 1 counts as 1.
float nextRandomMean(uint32_t& r_state, int32_t p_n);
float nextRandomMeanRange(uint32_t& r_state, float p_a, float p_b, int32_t p_n);
int32_t nextRandomInt(uint32_t& r_state);

}  // namespace orvo
