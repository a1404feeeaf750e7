// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BC6H block encoder, unsigned half-float variant (DXGI 95).
//
// A fast search over four of the fourteen BC6H modes: the single-region mode 11 (10-bit
// endpoints, 4-bit indices) and, for each of the 32 two-region partitions, the delta modes 2
// (7-bit base, 6-bit deltas) and 6 (9-bit base, 5-bit deltas), all with 1-based mode numbers of
// the published format. Endpoints are the bounding-box corners of each region; no least-squares
// fit or index refinement is made. Candidates are ranked by a relative error that weighs a
// colour difference against the brightness of the source texel.
//
// Alpha is ignored, negative and NaN inputs encode as 0, and values beyond the half-float range
// as the largest value of the endpoint field.
#pragma once

#include <bit>
#include <cstdint>

namespace orvo {

// Encodes 16 RGB float texels (48 floats, row by row, top row first) into the 16 bytes of
// r_block (two little-endian 64-bit words, low word first).
void compressBC6HBlock(const float* p_rgb, uint8_t* r_block);

// Half bits to float as the encoder reads them: a zero exponent keeps only the mantissa bits
// (a value of practically zero), so the encoder's float-to-half step gives the bits back.
inline float bc6hHalfBitsToFloat(uint32_t p_half) {
  const uint32_t exponent = (p_half >> 10) & 31u;
  uint32_t bits = (p_half & 0x8000u) << 16 | (p_half & 0x3FFu) << 13;
  if (exponent) bits |= (exponent + 112) << 23;
  return std::bit_cast<float>(bits);
}

}  // namespace orvo
