// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "bc/blockcompression.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bc/bc4encoder.h"
#include "bc/bc6hencoder.h"
#include "bc/bc7encoder.h"
#include "bc/blockcompressionjobs.h"
#include "bc/bcreference.h"
#include "core/threadbudget.h"
#include "image/pixelformats.h"
#include "testutil/pinnedthread.h"

namespace {

using orvo::ImageHandle;

// An image whose every byte of every level is a deterministic function of its position.
ImageHandle makeImage(uint32_t p_format, uint32_t p_width, uint32_t p_height, uint16_t p_layers = 1,
                      uint8_t p_mipCount = 1, uint32_t p_depth = 1) {
  orvo::ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.depth = p_depth;
  desc.layers = p_layers;
  desc.mipCount = p_mipCount;
  desc.format = uint8_t(p_format);
  ImageHandle image = orvo::createImage(desc);
  uint32_t state = p_format * 977u + p_width * 31u + p_height;
  for (uint32_t i = 0; i < image->levelCount(); ++i) {
    orvo::ImageLevel& level = image->levels()[i];
    const uint32_t bpp = orvo::pixelFormatBytesPerPixel(p_format);
    for (uint64_t b = 0; b < level.byteSize; ++b) {
      const uint64_t pixel = b / bpp;
      const uint32_t x = uint32_t(pixel % level.width), y = uint32_t(pixel / level.width % level.height);
      state = state * 1664525u + 1013904223u;
      level.data[b] = uint8_t(x * 9 + y * 5 + (b % bpp) * 60 + i * 13 + ((state >> 28) & 7));
    }
    if (p_format == cpr::RGBA_FLOAT32 || p_format == cpr::RGBA_FLOAT16 || p_format == cpr::R11G11B10_FLOAT) {
      // Float formats: smooth positive values rather than random bit patterns.
      const uint64_t pixels = level.byteSize / bpp;
      for (uint64_t p = 0; p < pixels; ++p) {
        const uint32_t x = uint32_t(p % level.width), y = uint32_t(p / level.width % level.height);
        const float rgba[4] = {0.05f + 0.1f * float(x), 0.2f + 0.05f * float(y), 1.5f + 0.01f * float(x * y), 1.0f};
        orvo::pixelWriter(p_format, false)(level.data + p * bpp, rgba, 1);
      }
    }
  }
  return image;
}

// What the entries must produce, block by block through the block encoders directly, with the
// padding rule written out again: each level row by row, partial blocks repeating the last valid
// column and row.
std::vector<uint8_t> expectedLevel(const ImageHandle& p_source, uint32_t p_layer, uint32_t p_mip, uint32_t p_target) {
  const orvo::ImageLevel& level = p_source->level(p_layer, p_mip);
  const uint32_t format = p_source->format();
  const uint32_t bpp = orvo::pixelFormatBytesPerPixel(format);
  const uint32_t blockBytes = p_target == cpr::BC4 ? 8 : 16;
  std::vector<uint8_t> out;
  for (uint32_t z = 0; z < level.depth; ++z) {
    for (uint32_t by = 0; by < (level.height + 3) / 4; ++by) {
      for (uint32_t bx = 0; bx < (level.width + 3) / 4; ++bx) {
        std::vector<const uint8_t*> px(16);
        for (uint32_t i = 0; i < 16; ++i) {
          const uint32_t x = std::min(bx * 4 + i % 4, level.width - 1);
          const uint32_t y = std::min(by * 4 + i / 4, level.height - 1);
          px[i] = level.data + ((size_t(z) * level.height + y) * level.width + x) * bpp;
        }
        uint8_t block[16] = {};
        if (p_target == cpr::BC7) {
          uint8_t rgba[64];
          for (int i = 0; i < 16; ++i)
            rgba[4 * i] = px[i][2], rgba[4 * i + 1] = px[i][1], rgba[4 * i + 2] = px[i][0], rgba[4 * i + 3] = px[i][3];
          orvo::compressBC7Block(rgba, orvo::BC7EncoderParams(), block);
        } else if (p_target == cpr::BC6H) {
          float rgb[48];
          for (int i = 0; i < 16; ++i) {
            float rgba[4];
            orvo::pixelReader(format, false)(px[i], rgba, 1);
            std::memcpy(rgb + 3 * i, rgba, 12);
          }
          orvo::compressBC6HBlock(rgb, block);
        } else {
          uint8_t red[16], green[16];
          for (int i = 0; i < 16; ++i) {
            red[i] = px[i][format == cpr::BGRA8 ? 2 : 0];
            green[i] = bpp > 1 ? px[i][1] : 0;
          }
          orvo::compressBC4Block(red, block);
          if (p_target == cpr::BC5) orvo::compressBC4Block(green, block + 8);
        }
        out.insert(out.end(), block, block + blockBytes);
      }
    }
  }
  return out;
}

ImageHandle compress(const ImageHandle& p_source, uint32_t p_target, uint32_t p_jobs = 0) {
  switch (p_target) {
    case cpr::BC4: return orvo::compressImageBC4(p_source, p_jobs);
    case cpr::BC5: return orvo::compressImageBC5(p_source, p_jobs);
    case cpr::BC6H: return orvo::compressImageBC6H(p_source, p_jobs);
    default: return orvo::compressImageBC7(p_source, p_jobs);
  }
}

void expectEveryLevel(const ImageHandle& p_source, uint32_t p_target) {
  const ImageHandle result = compress(p_source, p_target);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->format(), p_target);
  EXPECT_EQ(result->width(), p_source->width());
  EXPECT_EQ(result->height(), p_source->height());
  EXPECT_EQ(result->layerCount(), p_source->layerCount());
  ASSERT_EQ(result->mipCount(), p_source->mipCount());
  for (uint32_t layer = 0; layer < p_source->layerCount(); ++layer) {
    for (uint32_t mip = 0; mip < p_source->mipCount(); ++mip) {
      const std::vector<uint8_t> expected = expectedLevel(p_source, layer, mip, p_target);
      const orvo::ImageLevel& level = result->level(layer, mip);
      ASSERT_EQ(level.byteSize, expected.size()) << "layer " << layer << " mip " << mip;
      EXPECT_EQ(std::memcmp(level.data, expected.data(), expected.size()), 0)
          << cpr::pixelFormatName(p_target) << " layer " << layer << " mip " << mip;
    }
  }
}

TEST(BlockRowCursor, HandsOutRowsLevelByLevelThenLayerByLayer) {
  // 10 x 9 with the full chain: 10x9, 5x4, 2x2, 1x1.
  const ImageHandle image = makeImage(cpr::BGRA8, 10, 9, 2, 0);
  ASSERT_EQ(image->mipCount(), 4u);
  orvo::BlockRowCursor cursor(image.get());
  std::vector<std::vector<int>> handed;
  uint32_t layer, mip;
  int32_t row;
  while (cursor.next(layer, mip, row)) handed.push_back({int(layer), int(mip), row});
  const std::vector<std::vector<int>> expected = {{0, 0, 0}, {0, 0, 4}, {0, 0, 8}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0},
                                                  {1, 0, 0}, {1, 0, 4}, {1, 0, 8}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}};
  EXPECT_EQ(handed, expected);
  EXPECT_FALSE(cursor.next(layer, mip, row)) << "stays exhausted";
}

TEST(BlockCompressionJobs, OneJobPerHardwareThreadWithinLimits) {
  EXPECT_EQ(orvo::blockCompressionJobCount(0), 4u);
  EXPECT_EQ(orvo::blockCompressionJobCount(1), 1u);
  EXPECT_EQ(orvo::blockCompressionJobCount(12), 12u);
  EXPECT_EQ(orvo::blockCompressionJobCount(64), 32u);
}

// A process pinned to two processors runs two jobs, not one per processor of the machine.
TEST(BlockCompressionJobs, OneJobPerProcessorTheProcessMayUse) {
  if (orvo::usableThreadCount() < 2) GTEST_SKIP() << "needs two processors";
  auto pinnedJobs = [] {
    if (!kvtest::pinToProcessors(2)) std::exit(2);
    const uint32_t jobs = orvo::blockCompressionJobCount();
    std::fprintf(stderr, "jobs=%u\n", jobs);
    std::exit(jobs == 2 ? 0 : 1);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pinnedJobs(), ::testing::ExitedWithCode(0), "jobs=2");
}

TEST(BlockCompression, RefusesSourcesItDoesNotAccept) {
  struct Case {
    uint32_t source;
    bool bc4, bc5, bc6h, bc7;
  };
  const Case cases[] = {
      {cpr::BGRA8, true, true, false, true},          {cpr::R8, true, false, false, false},
      {cpr::RG8, true, true, false, false},           {cpr::RGBA16, false, false, false, false},
      {cpr::RGBA_FLOAT16, false, false, true, false}, {cpr::RGBA_FLOAT32, false, false, true, false},
      {cpr::R11G11B10_FLOAT, false, false, true, false}, {cpr::R16, false, false, false, false},
  };
  for (const Case& c : cases) {
    const ImageHandle source = makeImage(c.source, 8, 8);
    const std::vector<uint8_t> before(source->level(0, 0).data, source->level(0, 0).data + source->level(0, 0).byteSize);
    EXPECT_EQ(bool(orvo::compressImageBC4(source)), c.bc4) << cpr::pixelFormatName(c.source);
    EXPECT_EQ(bool(orvo::compressImageBC5(source)), c.bc5) << cpr::pixelFormatName(c.source);
    EXPECT_EQ(bool(orvo::compressImageBC6H(source)), c.bc6h) << cpr::pixelFormatName(c.source);
    EXPECT_EQ(bool(orvo::compressImageBC7(source)), c.bc7) << cpr::pixelFormatName(c.source);
    EXPECT_EQ(std::memcmp(before.data(), source->level(0, 0).data, before.size()), 0) << "source unchanged";
  }
  for (uint32_t target : {uint32_t(cpr::BC4), uint32_t(cpr::BC5), uint32_t(cpr::BC6H), uint32_t(cpr::BC7)})
    EXPECT_FALSE(compress(ImageHandle(), target)) << "null source";
}

TEST(BlockCompression, EveryBlockOfEveryLevelIsWhereItBelongs) {
  // Partial blocks at the edges (5 x 5 has 2 x 2 blocks), levels below 4 pixels, several layers.
  expectEveryLevel(makeImage(cpr::BGRA8, 5, 5), cpr::BC4);
  expectEveryLevel(makeImage(cpr::BGRA8, 5, 5), cpr::BC5);
  expectEveryLevel(makeImage(cpr::R8, 13, 7, 2, 0), cpr::BC4);
  expectEveryLevel(makeImage(cpr::RG8, 9, 17, 1, 0), cpr::BC5);
  expectEveryLevel(makeImage(cpr::BGRA8, 2, 2, 1, 0), cpr::BC7);
  expectEveryLevel(makeImage(cpr::BGRA8, 21, 11, 3, 0), cpr::BC7);
  expectEveryLevel(makeImage(cpr::RGBA_FLOAT32, 6, 10, 1, 0), cpr::BC6H);
  expectEveryLevel(makeImage(cpr::RGBA_FLOAT16, 7, 7, 6, 0), cpr::BC6H);
  expectEveryLevel(makeImage(cpr::R11G11B10_FLOAT, 12, 5), cpr::BC6H);
  // Volume levels: every depth slice.
  expectEveryLevel(makeImage(cpr::BGRA8, 8, 6, 1, 1, 3), cpr::BC7);
}

TEST(BlockCompression, TwoByTwoWithMipsTakesOneBlockPerLevel) {
  const ImageHandle result = orvo::compressImageBC7(makeImage(cpr::BGRA8, 2, 2, 1, 0));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->mipCount(), 2u);
  EXPECT_EQ(result->level(0, 0).byteSize, 16u);
  EXPECT_EQ(result->level(0, 1).byteSize, 16u);
}

TEST(BlockCompression, SameBytesForAnyNumberOfJobs) {
  for (uint32_t target : {uint32_t(cpr::BC4), uint32_t(cpr::BC5), uint32_t(cpr::BC6H), uint32_t(cpr::BC7)}) {
    const uint32_t format = target == cpr::BC6H ? uint32_t(cpr::RGBA_FLOAT32) : uint32_t(cpr::BGRA8);
    const ImageHandle source = makeImage(format, 61, 45, 2, 0);
    const ImageHandle one = compress(source, target, 1);
    ASSERT_TRUE(one);
    for (uint32_t jobs : {3u, 8u, 32u, 100u}) {
      const ImageHandle many = compress(source, target, jobs);
      ASSERT_TRUE(many);
      for (uint32_t i = 0; i < one->levelCount(); ++i)
        ASSERT_EQ(std::memcmp(one->levels()[i].data, many->levels()[i].data, one->levels()[i].byteSize), 0)
            << cpr::pixelFormatName(target) << " jobs " << jobs << " level " << i;
    }
  }
}

TEST(BlockCompression, OpaqueBC7ImageDecodesOpaque) {
  const uint32_t size = 64;
  const std::vector<uint8_t> rgba = bcref::makePicture(size, size, 21);
  orvo::ImageDesc desc;
  desc.width = desc.height = size;
  ImageHandle source = orvo::createImage(desc);
  for (uint32_t i = 0; i < size * size; ++i) {
    uint8_t* p = source->level(0, 0).data + 4 * i;
    p[0] = rgba[4 * i + 2], p[1] = rgba[4 * i + 1], p[2] = rgba[4 * i], p[3] = 255;
  }
  const ImageHandle result = orvo::compressImageBC7(source);
  ASSERT_TRUE(result);
  for (uint32_t b = 0; b < (size / 4) * (size / 4); ++b) {
    uint8_t decoded[64];
    ASSERT_TRUE(bcref::decodeBC7(result->level(0, 0).data + 16 * b, decoded));
    for (int i = 0; i < 16; ++i) ASSERT_EQ(decoded[4 * i + 3], 255) << "block " << b;
  }
}

}  // namespace
