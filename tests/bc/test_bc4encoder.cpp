// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "bc/bc4encoder.h"

#include <gtest/gtest.h>

#include <array>

#include "bc/bcreference.h"

namespace {

using Bytes = std::array<uint8_t, 8>;

Bytes encode(const uint8_t* p_values) {
  Bytes b;
  orvo::compressBC4Block(p_values, b.data());
  return b;
}

TEST(BC4Encoder, FlatBlockStoresTheValueAlone) {
  for (int v : {0, 1, 77, 255}) {
    uint8_t values[16];
    std::fill(values, values + 16, uint8_t(v));
    const Bytes expected = {uint8_t(v), 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(encode(values), expected) << v;
  }
}

TEST(BC4Encoder, BlackAndWhiteUseTheFullRangeWithoutError) {
  // d = 15; the winning pair is h = 255, l = 0: white is stored index 0, black index 1.
  uint8_t values[16];
  uint64_t bits = 255;
  for (int k = 0; k < 16; ++k) {
    values[k] = (k * 7 % 3) ? 255 : 0;
    bits |= uint64_t(values[k] ? 0 : 1) << (16 + 3 * k);
  }
  Bytes expected;
  for (int i = 0; i < 8; ++i) expected[i] = uint8_t(bits >> (8 * i));
  EXPECT_EQ(encode(values), expected);
}

TEST(BC4Encoder, RampsDecodeClosely) {
  // Narrow and wide ramps, ascending and descending, and one with a lone outlier.
  const int cases[][3] = {{10, 1, 0}, {0, 16, 0}, {250, -15, 0}, {100, 3, 1}};
  for (const auto& c : cases) {
    uint8_t values[16], decoded[16];
    for (int k = 0; k < 16; ++k) values[k] = uint8_t(c[0] + c[1] * k);
    if (c[2]) values[9] = 200;
    const Bytes b = encode(values);
    EXPECT_GT(b[0], b[1]) << "eight-value form";
    bcref::decodeBC4(b.data(), decoded);
    int worst = 0;
    for (int k = 0; k < 16; ++k) worst = std::max(worst, std::abs(int(decoded[k]) - int(values[k])));
    EXPECT_LE(worst, c[2] ? 10 : (std::abs(c[1]) * 15 + 13) / 14) << c[0] << " step " << c[1];
  }
}

}  // namespace
