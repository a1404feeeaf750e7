// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/srgb.h"

#include <cmath>

namespace orvo {

float srgbToLinear(float p_c) {
  // Negative input takes this branch too, which keeps it away from pow and a NaN. Values above 1
  // are not clamped.
  if (p_c <= 0.04045f) return p_c * 0.07739938f;
  return static_cast<float>(std::pow((static_cast<double>(p_c) + 0.055) / 1.055, 2.4));
}

float linearToSrgb(float p_c) {
  if (p_c <= 0.0031308f) return p_c * 12.92f;
  return static_cast<float>(1.055 * std::pow(static_cast<double>(p_c), 0.4166666666666667) - 0.055);
}

void srgbToLinear(float* r_rgba, const float* p_rgba) {
  for (int i = 0; i < 3; ++i) r_rgba[i] = srgbToLinear(p_rgba[i]);
  r_rgba[3] = p_rgba[3];
}

void linearToSrgb(float* r_rgba, const float* p_rgba) {
  for (int i = 0; i < 3; ++i) r_rgba[i] = linearToSrgb(p_rgba[i]);
  r_rgba[3] = p_rgba[3];
}

namespace {

SrgbTables* buildTables() {
  static SrgbTables tables;
  for (uint32_t i = 0; i < 256; ++i) {
    const float linear = srgbToLinear(static_cast<float>(i) / 255.0f);
    tables.srgbToLinearFloat[i] = linear;
    tables.srgbToLinear16[i] = static_cast<uint16_t>(linear * 65535.0f);
  }
  // Runs to 1024 inclusive because fineTableLookup reads entry i + 1: 65535 >> 6 is 1023, so it
  // needs entry 1024.
  for (uint32_t j = 0; j <= 1024; ++j) {
    const float x = static_cast<float>(j) / 1024.0f;
    tables.srgbToLinear16Fine[j] = static_cast<uint16_t>(srgbToLinear(x) * 65535.0f);
    tables.linearToSrgb16Fine[j] = static_cast<uint16_t>(linearToSrgb(x) * 65535.0f);
  }
  for (uint32_t k = 0; k < 65536; ++k) {
    const float s = linearToSrgb(static_cast<float>(k) / 65535.0f);
    // The half rounds to nearest: k = 32768 gives s = 0.7354, 187.52 + 0.5, stored as 188 instead
    // of 187.
    tables.linear16ToSrgb8[k] = static_cast<uint8_t>(s * 255.0f + 0.5f);
  }
  return &tables;
}

// Built during static start-up so that no image work pays for it later.
[[maybe_unused]] const SrgbTables& g_startupTables = srgbTables();

}  // namespace

const SrgbTables& srgbTables() {
  // A local static is built on the first call, so another static initialiser that runs before
  // g_startupTables still gets filled tables, and concurrent first calls wait for one build.
  static const SrgbTables* tables = buildTables();
  return *tables;
}

}  // namespace orvo
