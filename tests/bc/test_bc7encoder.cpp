// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "bc/bc7encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "bc/bcreference.h"

namespace {

using Block = std::array<uint8_t, 64>;

Block flat(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Block px;
  for (int i = 0; i < 16; ++i) px[4 * i] = r, px[4 * i + 1] = g, px[4 * i + 2] = b, px[4 * i + 3] = a;
  return px;
}

struct Encoded {
  uint8_t block[16];
  uint8_t decoded[64];
  bcref::BC7Info info;
  bool alphaPath;
};

Encoded encode(const Block& p_pixels, const orvo::BC7EncoderParams& p_params = orvo::BC7EncoderParams()) {
  Encoded e;
  e.alphaPath = orvo::compressBC7Block(p_pixels.data(), p_params, e.block);
  EXPECT_TRUE(bcref::decodeBC7(e.block, e.decoded, &e.info)) << "mode " << bcref::bc7Mode(e.block);
  return e;
}

// Pixels of a test picture's 4x4 block at (p_bx, p_by).
Block pictureBlock(const std::vector<uint8_t>& p_rgba, uint32_t p_width, uint32_t p_bx, uint32_t p_by) {
  Block px;
  for (uint32_t y = 0; y < 4; ++y)
    std::memcpy(&px[y * 16], &p_rgba[((p_by * 4 + y) * p_width + p_bx * 4) * 4], 16);
  return px;
}

TEST(BC7Encoder, FlatOpaqueColourStaysExactInMode6) {
  const uint8_t colours[][3] = {{128, 128, 128}, {200, 100, 50}, {255, 255, 255}, {1, 2, 3}, {254, 37, 90}};
  for (const auto& c : colours) {
    const Encoded e = encode(flat(c[0], c[1], c[2]));
    EXPECT_FALSE(e.alphaPath);
    EXPECT_EQ(e.info.mode, 6) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    for (int i = 0; i < 16; ++i) {
      ASSERT_EQ(e.decoded[4 * i], c[0]);
      ASSERT_EQ(e.decoded[4 * i + 1], c[1]);
      ASSERT_EQ(e.decoded[4 * i + 2], c[2]);
      ASSERT_EQ(e.decoded[4 * i + 3], 255);
    }
  }
}

TEST(BC7Encoder, FlatColourWithAZeroChannelIsExactThroughMode1) {
  // Mode 6 cannot reproduce 0 with alpha 255 (both p-bits 1 make every endpoint odd), so the
  // single-colour table of mode 1 takes over.
  const Encoded e = encode(flat(0, 0, 0));
  EXPECT_EQ(e.info.mode, 1);
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(e.decoded[4 * i], 0);
    ASSERT_EQ(e.decoded[4 * i + 3], 255);
  }
}

TEST(BC7Encoder, OpaqueBlocksDecodeWithAlpha255) {
  const uint32_t size = 64;
  const std::vector<uint8_t> picture = bcref::makePicture(size, size, 3);
  int mode6 = 0;
  for (uint32_t by = 0; by < size / 4; ++by) {
    for (uint32_t bx = 0; bx < size / 4; ++bx) {
      const Encoded e = encode(pictureBlock(picture, size, bx, by));
      EXPECT_FALSE(e.alphaPath);
      mode6 += e.info.mode == 6;
      for (int i = 0; i < 16; ++i) ASSERT_EQ(e.decoded[4 * i + 3], 255) << "block " << bx << "," << by;
    }
  }
  EXPECT_GT(mode6, 0) << "the picture should exercise opaque mode 6";
}

TEST(BC7Encoder, OneTranslucentPixelTakesTheAlphaPath) {
  Block px;
  const std::vector<uint8_t> pic = bcref::makePicture(4, 4, 7);
  std::memcpy(px.data(), pic.data(), 64);
  px[4 * 5 + 3] = 254;
  const Encoded e = encode(px);
  EXPECT_TRUE(e.alphaPath);
  EXPECT_EQ(e.info.mode, 6);
  EXPECT_NEAR(e.decoded[4 * 5 + 3], 254, 1);
}

TEST(BC7Encoder, AlphaGradientIsKept) {
  Block px = flat(90, 160, 30);
  for (int i = 0; i < 16; ++i) px[4 * i + 3] = uint8_t(i * 17);
  const Encoded e = encode(px);
  EXPECT_TRUE(e.alphaPath);
  EXPECT_EQ(e.info.mode, 6);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(e.decoded[4 * i + 3], i * 17, 3) << i;
}

TEST(BC7Encoder, FlatSubsetOfMode1UsesSelector2) {
  // Top half one colour, bottom half a red ramp: partition 13 splits the rows, so the top subset
  // is a single colour packed from the table with every index 2.
  Block px = flat(40, 80, 200);
  for (int i = 8; i < 16; ++i) px[4 * i] = uint8_t(100 + 19 * (i - 8)), px[4 * i + 1] = 30, px[4 * i + 2] = 20;
  const Encoded e = encode(px);
  ASSERT_EQ(e.info.mode, 1);
  ASSERT_EQ(e.info.partition, 13u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(e.info.indices[i], 2u) << i;
    EXPECT_NEAR(e.decoded[4 * i], 40, 2);
    EXPECT_NEAR(e.decoded[4 * i + 1], 80, 2);
    EXPECT_NEAR(e.decoded[4 * i + 2], 200, 2);
  }
  EXPECT_GT(bcref::psnr(px.data(), e.decoded, 16, 4, 3), 40.0);
}

TEST(BC7Encoder, AnchorFixUpMirrorsTheSubset) {
  // Pixel 0 (and in mode 1 the anchor of subset 1) is the brightest of its ramp, so the best
  // index there has its top bit set before the fix-up; a wrong fix-up decodes a different ramp.
  //   mode 6 (mode 1 switched off): one ramp falling from pixel 0
  //   mode 1: two ramps of different hues, top and bottom half, each falling from its anchor
  for (int twoRamps = 0; twoRamps < 2; ++twoRamps) {
    Block px;
    for (int i = 0; i < 16; ++i) {
      const bool bottom = twoRamps && i >= 8;
      const int step = bottom ? 15 - i : i;
      const uint8_t v = uint8_t(250 - step * (twoRamps ? 30 : 15));
      px[4 * i] = bottom ? uint8_t(20) : v;
      px[4 * i + 1] = bottom ? uint8_t(v / 2) : uint8_t(v / 3);
      px[4 * i + 2] = bottom ? v : uint8_t(40);
      px[4 * i + 3] = 255;
    }
    orvo::BC7EncoderParams params;
    params.maxPartitionsMode1 = twoRamps ? 64 : 0;
    const Encoded e = encode(px, params);
    EXPECT_EQ(e.info.mode, twoRamps ? 1 : 6);
    EXPECT_GT(bcref::psnr(px.data(), e.decoded, 16, 4, 3), 40.0) << "mode " << e.info.mode;
    EXPECT_GE(e.decoded[0], e.decoded[4]) << "pixel 0 stays the brightest";
  }
}

TEST(BC7Encoder, PictureQuality) {
  const uint32_t size = 128;
  const std::vector<uint8_t> picture = bcref::makePicture(size, size, 11);
  std::vector<uint8_t> decoded(picture.size());
  int modes[8] = {};
  for (uint32_t by = 0; by < size / 4; ++by) {
    for (uint32_t bx = 0; bx < size / 4; ++bx) {
      const Encoded e = encode(pictureBlock(picture, size, bx, by));
      ++modes[e.info.mode];
      for (uint32_t y = 0; y < 4; ++y)
        std::memcpy(&decoded[((by * 4 + y) * size + bx * 4) * 4], &e.decoded[y * 16], 16);
    }
  }
  const double quality = bcref::psnr(picture.data(), decoded.data(), size * size, 4, 3);
  EXPECT_GT(quality, 40.0);
  EXPECT_GT(modes[1], 0);
  EXPECT_GT(modes[6], 0);
  RecordProperty("psnr", std::to_string(quality));
}

}  // namespace
