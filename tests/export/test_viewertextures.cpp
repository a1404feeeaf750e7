// The viewer package's texture rules below the GPU pass: sizes, the atlas's cells and padding,
// uniform maps, the texel hash, the grey splits and the thumbnail's quality steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "cpr/pixelformat.h"
#include "export/viewerexport.h"
#include "export/viewertextures.h"

namespace {

using namespace orvo;

ImageHandle filled(uint32_t p_width, uint32_t p_height, uint8_t p_b, uint8_t p_g, uint8_t p_r, uint8_t p_a) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  uint8_t* data = image->level(0, 0).data;
  for (size_t t = 0; t < size_t(p_width) * p_height; ++t) {
    data[t * 4] = p_b;
    data[t * 4 + 1] = p_g;
    data[t * 4 + 2] = p_r;
    data[t * 4 + 3] = p_a;
  }
  return image;
}

TEST(ViewerTextures, SizesByQualityWithBoundedSides) {
  struct Case {
    uint32_t w, h;
    int32_t quality;
    uint32_t ww, wh;
  } cases[] = {
      {1500, 700, 1, 1024, 512}, {768, 768, 1, 1024, 1024}, {0, 0, 1, 64, 64},       {3000, 3000, 0, 1024, 1024},
      {3000, 5000, 2, 2048, 4096}, {3000, 5000, 7, 2048, 2048}, {0, 300, 1, 64, 256}, {70000, 70000, 0, 1024, 1024},
      {70000, 1, 2, 4096, 1},
  };
  for (const Case& c : cases) {
    uint32_t w = 0, h = 0;
    ViewerExport::materialTextureSize(c.w, c.h, c.quality, w, h);
    EXPECT_EQ(w, c.ww) << c.w << "x" << c.h << " quality " << c.quality;
    EXPECT_EQ(h, c.wh) << c.w << "x" << c.h << " quality " << c.quality;
  }
  const uint32_t powers[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {12, 16}, {1500, 1024}, {1536, 2048}};
  for (const auto& p : powers) EXPECT_EQ(ViewerExport::nearestPowerOfTwo(p[0]), p[1]) << p[0];
}

TEST(ViewerTextures, AtlasGridCellsPaddingAndEmptyCells) {
  const uint32_t grids[][3] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 2}, {5, 4, 2}, {9, 4, 4}};
  for (const auto& g : grids) {
    uint32_t cols = 0, rows = 0;
    ViewerExport::atlasGrid(g[0], cols, rows);
    EXPECT_EQ(cols, g[1]) << g[0];
    EXPECT_EQ(rows, g[2]) << g[0];
  }
  // Three square maps of one colour each: cells of 512 with a border of 8 that repeats the map.
  std::vector<ViewerExtraMap> maps(3);
  const uint8_t colours[3][4] = {{10, 20, 30, 40}, {50, 60, 70, 255}, {90, 100, 110, 255}};
  for (int i = 0; i < 3; ++i)
    maps[i].image = filled(64, 64, colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
  uint32_t pad = 0;
  ImageHandle atlas = ViewerExport::packExtrasAtlas(maps, 1024, &pad);
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->desc().width, 1024u);
  EXPECT_EQ(atlas->desc().height, 1024u);
  EXPECT_EQ(pad, 8u);
  const uint8_t* data = atlas->level(0, 0).data;
  auto texel = [&](uint32_t x, uint32_t y) { return data + (size_t(y) * 1024 + x) * 4; };
  for (int i = 0; i < 3; ++i) {
    const uint32_t x0 = 512 * (i % 2), y0 = 512 * (i / 2);
    for (const uint32_t d : {0u, 7u, 8u, 300u, 511u})
      EXPECT_EQ(std::memcmp(texel(x0 + d, y0 + 511 - d), colours[i], 4), 0) << "map " << i << " at " << d;
    EXPECT_FLOAT_EQ(maps[i].scaleBias[0], 496.0f / 1024.0f);
    EXPECT_FLOAT_EQ(maps[i].scaleBias[2], float(8 + x0) / 1024.0f);
    EXPECT_FLOAT_EQ(maps[i].scaleBias[3], float(8 + y0) / 1024.0f);
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  EXPECT_EQ(std::memcmp(texel(700, 700), white, 4), 0);
  // A wide first map makes the cells short.
  std::vector<ViewerExtraMap> wide(1);
  wide[0].image = filled(256, 64, 1, 2, 3, 4);
  ImageHandle strip = ViewerExport::packExtrasAtlas(wide, 256);
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->desc().height, 64u);
  // Maps of one texel (a material of 1 x 1 textures), and maps of one texel's height at full
  // width, each keep a cell with the map's own texel and no border.
  struct Thin {
    uint32_t width, mapW, mapH, count, atlasW, atlasH, cols;
  };
  for (const Thin& t : {Thin{1, 1, 1, 3, 2, 2, 2}, Thin{1, 1, 1, 2, 2, 1, 2}, Thin{1024, 1024, 1, 2, 1024, 1, 2}}) {
    std::vector<ViewerExtraMap> thin(t.count);
    for (uint32_t i = 0; i < t.count; ++i) thin[i].image = filled(t.mapW, t.mapH, uint8_t(40 * i), 7, 9, 255);
    uint32_t thinPad = 99;
    ImageHandle packed = ViewerExport::packExtrasAtlas(thin, t.width, &thinPad);
    ASSERT_TRUE(packed) << t.width << " " << t.count;
    EXPECT_EQ(packed->desc().width, t.atlasW);
    EXPECT_EQ(packed->desc().height, t.atlasH);
    EXPECT_EQ(thinPad, 0u);
    for (uint32_t i = 0; i < t.count; ++i) {
      const uint32_t cellW = t.atlasW / t.cols, x = (i % t.cols) * cellW, y = i / t.cols;
      EXPECT_EQ(packed->level(0, 0).data[(size_t(y) * t.atlasW + x) * 4], uint8_t(40 * i)) << i;
      EXPECT_FLOAT_EQ(thin[i].scaleBias[0], float(cellW) / float(t.atlasW));
      EXPECT_FLOAT_EQ(thin[i].scaleBias[2], float(x) / float(t.atlasW));
    }
  }
  std::vector<ViewerExtraMap> none;
  EXPECT_FALSE(ViewerExport::packExtrasAtlas(none, 1024));
}

TEST(ViewerTextures, UniformMapsGreySplitsAndTheHash) {
  ImageHandle plain = filled(8, 4, 1, 2, 3, 4);
  ImageHandle one = ViewerExport::reduceUniformImage(plain);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->desc().width, 1u);
  EXPECT_EQ(one->desc().height, 1u);
  const uint8_t want[4] = {1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(one->level(0, 0).data, want, 4), 0);
  plain->level(0, 0).data[31 * 4 + 3] = 5;
  EXPECT_EQ(ViewerExport::reduceUniformImage(plain).get(), plain.get());

  ImageHandle grey = ViewerExport::greyOfChannel(plain, 3);
  const uint8_t* g = grey->level(0, 0).data;
  EXPECT_EQ(g[0], 4);
  EXPECT_EQ(g[1], 4);
  EXPECT_EQ(g[2], 4);
  EXPECT_EQ(g[3], 255);
  EXPECT_EQ(g[31 * 4], 5);
  ImageHandle black = ViewerExport::blackTexel();
  EXPECT_EQ(black->desc().width, 1u);
  const uint8_t zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(black->level(0, 0).data, zero, 4), 0);

  // FNV-1 (multiply, then XOR): the empty input is the offset basis, "a" its published value.
  EXPECT_EQ(ViewerExport::fnv1Hash(nullptr, 0), 14695981039346656037ull);
  const uint8_t a = 'a';
  EXPECT_EQ(ViewerExport::fnv1Hash(&a, 1), 0xaf63bd4c8601b7beull);
  EXPECT_EQ(ViewerExport::textureName(12, 5), "mat12_s");
  EXPECT_FLOAT_EQ(ViewerExport::textureJPEGQuality(5, 2), 0.95f);
  EXPECT_FLOAT_EQ(ViewerExport::textureJPEGQuality(0, 1), 0.75f);
}

// A package shares one file between maps only when they are the same picture in the same file
// format: the same bytes at 2 x 8 and at 4 x 4 are two pictures.
TEST(ViewerTextures, SharedFilesNeedTheSameBytesSizeAndFormat) {
  ImageHandle tall = filled(2, 8, 9, 8, 7, 255), square = filled(4, 4, 9, 8, 7, 255);
  tall->level(0, 0).data[0] = 1;
  square->level(0, 0).data[0] = 1;
  ImageHandle twin = filled(2, 8, 9, 8, 7, 255);
  twin->level(0, 0).data[0] = 1;
  const ViewerExport::TextureKey key = ViewerExport::textureKey(tall, false);
  EXPECT_EQ(key.hash, ViewerExport::fnv1Hash(tall->level(0, 0).data, 2 * 8 * 4));
  EXPECT_EQ(key, ViewerExport::textureKey(twin, false));
  EXPECT_NE(key, ViewerExport::textureKey(square, false)) << "same bytes, other size";
  EXPECT_NE(key, ViewerExport::textureKey(twin, true)) << "a PNG map never shares a JPEG";
}

TEST(ViewerThumbnail, QualityStepsUntilTheImageFits) {
  std::mt19937 random(183);
  ImageHandle noise = filled(256, 128, 0, 0, 0, 255);
  uint8_t* data = noise->level(0, 0).data;
  for (size_t i = 0; i < 256 * 128 * 4; ++i)
    if (i % 4 != 3) data[i] = uint8_t(random());
  struct Attempt {
    float quality;
    size_t bytes;
  };
  std::vector<Attempt> attempts;
  ViewerPackageRequest request;
  request.progressContext = &attempts;
  request.thumbnailAttempt = [](void* p_attempts, float p_quality, size_t p_bytes) {
    static_cast<std::vector<Attempt>*>(p_attempts)->push_back({p_quality, p_bytes});
  };
  std::vector<uint8_t> bytes;
  // Never fits: ten encodings, the tenth kept.
  ASSERT_TRUE(ViewerExport::encodeThumbnail(noise, ViewerThumbnailProfile{256, 128, 0.7f, 100}, bytes, &request));
  ASSERT_EQ(attempts.size(), 10u);
  EXPECT_NEAR(attempts[9].quality, 0.7 * std::pow(0.85, 9), 1e-6);
  EXPECT_EQ(bytes.size(), attempts[9].bytes);
  // A limit between the first and second sizes stops at the second.
  const size_t first = attempts[0].bytes, second = attempts[1].bytes;
  attempts.clear();
  ASSERT_TRUE(ViewerExport::encodeThumbnail(noise, ViewerThumbnailProfile{256, 128, 0.7f, (first + second) / 2}, bytes, &request));
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_NEAR(attempts[1].quality, 0.595, 1e-6);
  EXPECT_EQ(bytes.size(), second);
  // An image the encoder refuses (floats) is reported, with no bytes and no attempt.
  ImageDesc floats;
  floats.width = 16;
  floats.height = 8;
  floats.format = cpr::RGBA_FLOAT32;
  attempts.clear();
  bytes.assign(3, 0);
  EXPECT_FALSE(ViewerExport::encodeThumbnail(createImage(floats), ViewerThumbnailProfile{16, 8, 0.7f, 1 << 16}, bytes, &request));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(attempts.empty());
}

}  // namespace
