// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The sRGB transfer curve and its lookup tables.
//
// The exact curves work on floats in 0-1 with the powers evaluated in double precision. The
// tables replace the powers in the 8- and 16-bit paths of image conversion and mip
// generation; they are computed once, before the first image work (at static start-up), and
// are read-only afterwards, so any thread may use them.
//
// Fine tables hold 1025 entries over 0-1 in steps of 1/1024. A fine lookup of a 16-bit value
// v interpolates between entries v / 64 and v / 64 + 1 in 63 integer steps (not 64): that is
// the established rounding of these conversions and stored images depend on it.
#pragma once

#include <cstdint>

namespace orvo {

// c * 0.07739938 when c <= 0.04045, else ((c + 0.055) / 1.055) ^ 2.4.
float srgbToLinear(float p_c);
// c * 12.92 when c <= 0.0031308, else 1.055 * c ^ (1 / 2.4) - 0.055.
float linearToSrgb(float p_c);
// The colour forms: R, G and B of an RGBA colour through the curve, the fourth component
// copied as it is. Input and output may be the same array.
void srgbToLinear(float* r_rgba, const float* p_rgba);
void linearToSrgb(float* r_rgba, const float* p_rgba);
// A cheaper cubic fit of srgbToLinear used for float formats by in-place conversion.
inline float srgbToLinearApprox(float p_x) {
  return 0.012522878f * p_x + 0.6821711f * p_x * p_x + 0.30530602f * p_x * p_x * p_x;
}

struct SrgbTables {
  float srgbToLinearFloat[256];        // srgbToLinear(i / 255)
  uint16_t srgbToLinear16[256];        // truncate(srgbToLinear(i / 255) * 65535)
  uint16_t srgbToLinear16Fine[1025];   // truncate(srgbToLinear(j / 1024) * 65535)
  uint16_t linearToSrgb16Fine[1025];   // truncate(linearToSrgb(j / 1024) * 65535)
  uint8_t linear16ToSrgb8[65536];      // truncate(linearToSrgb(k / 65535) * 255 + 0.5), rounds
};

// The process-wide tables (built on first use; the library also builds them at start-up).
const SrgbTables& srgbTables();

// Interpolated lookup into a 1025-entry fine table.
inline uint16_t fineTableLookup(const uint16_t* p_table, uint16_t p_value) {
  const uint32_t i = p_value >> 6;
  const uint32_t f = p_value & 63u;
  return static_cast<uint16_t>((p_table[i] * (63u - f) + p_table[i + 1] * f) / 63u);
}

inline uint16_t srgbByteToLinear16(uint8_t p_value) { return srgbTables().srgbToLinear16[p_value]; }
inline uint16_t srgb16ToLinear16(uint16_t p_value) {
  return fineTableLookup(srgbTables().srgbToLinear16Fine, p_value);
}
inline uint8_t linear16ToSrgb8(uint16_t p_value) { return srgbTables().linear16ToSrgb8[p_value]; }
inline uint16_t linear16ToSrgb16(uint16_t p_value) {
  return fineTableLookup(srgbTables().linearToSrgb16Fine, p_value);
}

}  // namespace orvo
