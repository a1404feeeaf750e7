// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "bc/bc6hencoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "bc/bcreference.h"

namespace {

struct Encoded {
  uint8_t block[16];
  float decoded[48];
  int mode;
  uint32_t partition;
  uint32_t indices[16];
};

Encoded encode(const float* p_rgb) {
  Encoded e;
  orvo::compressBC6HBlock(p_rgb, e.block);
  e.mode = bcref::decodeBC6H(e.block, e.decoded, &e.partition, e.indices);
  return e;
}

TEST(BC6HEncoder, BlackBlockIsMode11WithZeroEndpointsAndIndices) {
  float rgb[48] = {};
  const Encoded e = encode(rgb);
  const uint8_t expected[16] = {0x03};
  EXPECT_EQ(std::vector<uint8_t>(e.block, e.block + 16), std::vector<uint8_t>(expected, expected + 16));
}

TEST(BC6HEncoder, NegativeAndNaNInputsEncodeAsZero) {
  // Red is negative everywhere but one NaN; green and blue are ordinary.
  float rgb[48];
  for (int i = 0; i < 16; ++i) {
    rgb[3 * i] = i == 3 ? NAN : -5.0f - float(i);
    rgb[3 * i + 1] = 0.5f + 0.01f * float(i);
    rgb[3 * i + 2] = 2.0f - 0.1f * float(i);
  }
  const Encoded e = encode(rgb);
  ASSERT_GT(e.mode, 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(e.decoded[3 * i], 0.0f) << i;
    EXPECT_GT(e.decoded[3 * i + 1], 0.4f) << i;
    EXPECT_GT(e.decoded[3 * i + 2], 0.4f) << i;
  }
}

TEST(BC6HEncoder, ValuesBeyondTheHalfRangeTakeTheLargestField) {
  float rgb[48];
  std::fill(rgb, rgb + 48, 70000.0f);
  const Encoded e = encode(rgb);
  EXPECT_EQ(e.mode, 11);
  for (int i = 0; i < 48; ++i) ASSERT_EQ(e.decoded[i], 65504.0f);
  // Endpoint fields all ones: bits 5 to 64.
  for (int bit = 5; bit < 65; ++bit) ASSERT_TRUE((e.block[bit >> 3] >> (bit & 7)) & 1) << bit;
}

TEST(BC6HEncoder, AnInfinityOrHugeValueAmongDarkPixelsDecodesAsTheLargest) {
  // Dark pixels with one very bright one (a sun): the bright pixel keeps the block's largest
  // value whatever it is beyond the half range, and the others stay dark.
  for (const float bright : {INFINITY, 1e30f, 1e6f}) {
    SCOPED_TRACE(bright);
    float rgb[48] = {};
    rgb[3 * 10 + 2] = 0.5f;
    for (int c = 0; c < 3; ++c) rgb[3 * 5 + c] = bright;
    const Encoded e = encode(rgb);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(e.decoded[3 * 5 + c], 65504.0f) << c;
    for (int i = 0; i < 48; ++i) {
      if (i / 3 == 5) continue;
      EXPECT_LT(e.decoded[i], 1.0f) << i;
    }
  }
}

TEST(BC6HEncoder, PixelZeroNearTheMaximumSwapsTheEndpoints) {
  // A ramp falling from pixel 0: mode 11's best index for pixel 0 is 15 before the swap.
  // Interpolation runs on half-float bit patterns, so a ramp linear in value is met within a few
  // percent only.
  float rgb[48];
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = 4.0f - 0.2f * float(i) + 0.1f * float(c);
  const Encoded e = encode(rgb);
  ASSERT_EQ(e.mode, 11);
  EXPECT_LT(e.indices[0], 8u);
  for (int i = 0; i < 48; ++i) EXPECT_NEAR(e.decoded[i], rgb[i], 0.07f * rgb[i]) << i;
  EXPECT_GT(e.decoded[0], e.decoded[45]) << "pixel 0 stays the brightest";
}

TEST(BC6HEncoder, SmoothHdrGradientKeepsRelativeErrorLow) {
  // 32 x 32 texels: brightness rising exponentially from 0.02 to 2 left to right, hue turning
  // top to bottom.
  const int size = 32;
  double sumRelative = 0.0;
  int modes[16] = {};
  for (int by = 0; by < size / 4; ++by) {
    for (int bx = 0; bx < size / 4; ++bx) {
      float rgb[48];
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          const float u = float(bx * 4 + x) / float(size - 1), v = float(by * 4 + y) / float(size - 1);
          const float level = 0.02f * std::pow(100.0f, u);
          const float hue[3] = {1.0f, 0.6f + 0.4f * v, 0.3f + 0.6f * (1.0f - v)};
          for (int c = 0; c < 3; ++c) rgb[3 * (y * 4 + x) + c] = level * hue[c];
        }
      }
      const Encoded e = encode(rgb);
      ASSERT_GT(e.mode, 0);
      ++modes[e.mode];
      for (int i = 0; i < 48; ++i) {
        ASSERT_GE(e.decoded[i], 0.0f);
        sumRelative += std::fabs(e.decoded[i] - rgb[i]) / rgb[i];
      }
    }
  }
  const double meanRelative = sumRelative / double(size * size * 3);
  EXPECT_LT(meanRelative, 0.03);
  RecordProperty("meanRelativeError", std::to_string(meanRelative));
}

}  // namespace
