// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The surface flooder and its texel match: the rules per format (one byte for one-channel
// images, float formats on their own channels, normals that do not match themselves at
// tolerance 0), a colour region on a grid, the start's wrap, an isolated triangle, triangles of
// no area, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cpr/pixelformat.h"
#include "paint/surfaceflooder.h"
#include "paint/texelmatch.h"
#include "surfacefixtures.h"

using namespace orvo;

namespace {

TEST(TexelMatch, ReadsOneTexelAndScalesByItsFormat) {
  struct Case {
    uint32_t format;
    bool normal;
    float tolerance;
    std::vector<uint8_t> reference, texel;
    bool match;
    const char* what;
  };
  auto f32 = [](std::initializer_list<float> p_values) {
    std::vector<uint8_t> out(p_values.size() * 4);
    std::memcpy(out.data(), p_values.begin(), out.size());
    return out;
  };
  auto u16 = [](std::initializer_list<uint16_t> p_values) {
    std::vector<uint8_t> out(p_values.size() * 2);
    std::memcpy(out.data(), p_values.begin(), out.size());
    return out;
  };
  const Case cases[] = {
      {cpr::R8, false, 0.0f, {10, 0}, {10, 255}, true, "R8 compares its one byte, not the next texel's"},
      {cpr::R8, false, 0.1f, {10}, {35}, true, "R8 within 25 of 255 x 0.1"},
      {cpr::R8, false, 0.1f, {10}, {36}, false, "R8 beyond"},
      {cpr::BGRA8, false, 0.0f, {1, 2, 3, 4}, {1, 2, 3, 4}, true, "BGRA8 equal"},
      {cpr::BGRA8, false, 0.0f, {1, 2, 3, 4}, {1, 2, 3, 5}, false, "BGRA8 alpha differs"},
      {cpr::RGBA16, false, 0.01f, u16({0, 0, 0, 0}), u16({5120, 0, 0, 0}), true, "RGBA16 threshold x 256"},
      {cpr::RGBA16, false, 0.01f, u16({0, 0, 0, 0}), u16({5121, 0, 0, 0}), false, "RGBA16 beyond"},
      {cpr::BGRA8, true, 0.0f, {254, 127, 127, 255}, {254, 127, 127, 255}, false, "a unit normal at tolerance 0"},
      {cpr::BGRA8, true, 0.1f, {254, 127, 127, 255}, {254, 127, 127, 255}, true, "the same at 0.1"},
      {cpr::RGBA_FLOAT32, false, 0.1f, f32({0, 0, 0, 1}), f32({0.35f, 0, 0, 1}), true, "float within 4 x 25.5"},
      {cpr::RGBA_FLOAT32, false, 0.1f, f32({0, 0, 0, 1}), f32({0.5f, 0, 0, 1}), false,
       "float on its channels, not its 16 bytes"},
      {cpr::R_FLOAT32, false, 0.0f, f32({0.25f, 7}), f32({0.25f, 9}), true, "R_FLOAT32 reads one float"},
  };
  for (const Case& c : cases) {
    TexelMatch match;
    ASSERT_TRUE(match.setup(c.format, c.normal, c.tolerance)) << c.what;
    EXPECT_EQ(match.matches(c.reference.data(), c.texel.data()), c.match) << c.what;
  }
  TexelMatch blocks;
  EXPECT_FALSE(blocks.setup(cpr::BC7, false, 0.5f));
  EXPECT_FALSE(blocks.setup(cpr::DEPTH32_FLOAT, false, 0.5f));
}

ImageHandle makeImage(uint32_t p_width, uint32_t p_height, uint32_t p_format) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = uint8_t(p_format);
  return createImage(desc);
}

size_t filled(const ImageHandle& p_mask) {
  size_t count = 0;
  const ImageLevel& level = p_mask->level(0, 0);
  for (uint64_t i = 0; i < level.byteSize; ++i) count += level.data[i] == 255;
  return count;
}

// A 32 x 32 BGRA8 image, red left of u = 0.5 and blue right of it, over a 4 x 4 grid whose
// texture coordinates cover the tile.
struct GridFixture {
  SmartReference<Mesh> mesh = surftest::makeGrid(4, 1.0f);
  ImageHandle image = makeImage(32, 32, cpr::BGRA8);
  GridFixture() {
    uint8_t* p = image->level(0, 0).data;
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 32; ++x, p += 4) {
        const bool red = x < 16;
        p[0] = red ? 0 : 255, p[1] = 0, p[2] = red ? 255 : 0, p[3] = 255;
      }
  }
};

TEST(SurfaceFlooder, FillsTheConnectedRegionAcrossTriangles) {
  GridFixture fx;
  SurfaceFlooder flooder;
  flooder.setMesh(fx.mesh);
  // Triangle 0 is the grid's lower left corner.
  ImageHandle mask = flooder.flood(0, fx.image, {0.1f, 0.1f, 0, 0}, 0.0f, false);
  ASSERT_TRUE(hasLevels(mask));
  EXPECT_EQ(mask->format(), cpr::R8);
  const uint8_t* m = mask->level(0, 0).data;
  size_t red = 0, blue = 0;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) (x < 16 ? red : blue) += m[y * 32 + x] == 255;
  EXPECT_EQ(blue, 0u);
  EXPECT_EQ(red, 16u * 32u);
  EXPECT_GT(flooder.processedTriangles(), 8);

  ImageHandle all = flooder.flood(0, fx.image, {0.1f, 0.1f, 0, 0}, 1.0f, false);
  EXPECT_EQ(filled(all), 32u * 32u);
  // The start wraps by its fractional part: 1.1 and -0.9 are 0.1.
  for (float u : {1.1f, -0.9f}) {
    ImageHandle wrapped = flooder.flood(0, fx.image, {u, 0.1f, 0, 0}, 0.0f, false);
    EXPECT_EQ(std::memcmp(wrapped->level(0, 0).data, m, 32 * 32), 0) << u;
  }
}

// The reference is the texel under the sample: the middle of the first blue column (texel 16)
// fills the blue half, not the red one of the texel beside it.
TEST(SurfaceFlooder, TheSampleTexelIsTheOneUnderTheClick) {
  GridFixture fx;
  SurfaceFlooder flooder;
  flooder.setMesh(fx.mesh);
  // Triangle 5 is the upper left half of the third quad of the bottom row: u 0.5 to 0.75.
  ImageHandle mask = flooder.flood(5, fx.image, {16.5f / 32, 0.1f, 0, 0}, 0.0f, false);
  ASSERT_TRUE(hasLevels(mask));
  const uint8_t* m = mask->level(0, 0).data;
  size_t red = 0, blue = 0;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) (x < 16 ? red : blue) += m[y * 32 + x] == 255;
  EXPECT_EQ(red, 0u);
  EXPECT_EQ(blue, 16u * 32u);
}

TEST(SurfaceFlooder, AnIsolatedTriangleFillsOnlyItself) {
  // Two triangles far apart in space and in texture space.
  SmartReference<Mesh> mesh = surftest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5}, {0, 1, 2, 3, 4, 5},
                                                 {0, 0, 0.4f, 0, 0, 0.4f, 0.6f, 0.6f, 1, 0.6f, 0.6f, 1});
  ImageHandle image = makeImage(16, 16, cpr::R8);
  SurfaceFlooder flooder;
  flooder.setMesh(mesh);
  ImageHandle mask = flooder.flood(0, image, {0.05f, 0.05f, 0, 0}, 1.0f, false);
  ASSERT_TRUE(mask);
  const uint8_t* m = mask->level(0, 0).data;
  size_t count = 0;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      if (m[y * 16 + x] != 255) continue;
      ++count;
      EXPECT_LE(x + y, 7u) << x << "," << y;  // inside the first triangle's pixels
    }
  EXPECT_GT(count, 20u);
  EXPECT_EQ(flooder.processedTriangles(), 1);
}

TEST(SurfaceFlooder, TrianglesOfNoAreaAndBadInputFillNothing) {
  // A triangle collapsed in texture space, one collapsed in space.
  SmartReference<Mesh> mesh = surftest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 2, 3, 4, 5},
                                                 {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 1, 0, 0, 1});
  ImageHandle image = makeImage(8, 8, cpr::BGRA8);
  SurfaceFlooder flooder;
  EXPECT_FALSE(flooder.flood(0, image, {0.5f, 0.5f, 0, 0}, 1.0f, false)) << "no mesh";
  flooder.setMesh(mesh);
  EXPECT_FALSE(flooder.flood(0, ImageHandle(), {0.5f, 0.5f, 0, 0}, 1.0f, false)) << "no image";
  EXPECT_FALSE(flooder.flood(0, makeImage(8, 8, cpr::BC1), {0.5f, 0.5f, 0, 0}, 1.0f, false)) << "block format";
  for (uint32_t start : {0u, 1u, 9u}) {
    ImageHandle mask = flooder.flood(start, image, {0.5f, 0.5f, 0, 0}, 1.0f, false);
    ASSERT_TRUE(mask) << start;
    EXPECT_EQ(filled(mask), 0u) << start;
  }
  ImageHandle nan = flooder.flood(0, image, {__builtin_nanf(""), 0.5f, 0, 0}, 1.0f, false);
  ASSERT_TRUE(nan);
  EXPECT_EQ(filled(nan), 0u);
}

TEST(TriangleFootprint, RowRunsHoldExactlyThePixelsOfTheEdgeTest) {
  // Either winding, thin and long triangles, corner pixels on one line (horizontal, vertical,
  // slanted), two corners on one pixel and all three on one pixel.
  const int32_t corners[][6] = {{2, 2, 9, 3, 4, 8},   {4, 8, 9, 3, 2, 2},   {0, 0, 30, 1, 0, 2},  {3, 5, 9, 5, 6, 5},
                                {4, 1, 4, 9, 4, 6},   {1, 1, 7, 4, 3, 2},   {5, 5, 5, 5, 9, 7},   {6, 6, 6, 6, 6, 6},
                                {0, 7, 7, 0, 7, 7},   {11, 3, 1, 12, 12, 12}};
  for (const auto& c : corners) {
    TriangleFootprint f;
    for (int k = 0; k < 3; ++k) f.pixel[k] = {c[2 * k], c[2 * k + 1]};
    f.setEdges();
    f.x0 = std::min({c[0], c[2], c[4]}) - 2;
    f.y0 = std::min({c[1], c[3], c[5]}) - 2;
    f.width = std::max({c[0], c[2], c[4]}) + 2 - f.x0 + 1;
    f.height = std::max({c[1], c[3], c[5]}) + 2 - f.y0 + 1;
    std::vector<int32_t> spans(2 * size_t(f.height));
    f.spanFirst = spans.data();
    f.spanLast = spans.data() + f.height;
    f.buildSpans();
    for (int32_t y = f.y0 - 1; y <= f.y0 + f.height; ++y)
      for (int32_t x = f.x0 - 1; x <= f.x0 + f.width; ++x)
        ASSERT_EQ(f.insideRow(x, y), f.inside(x, y)) << c[0] << "," << c[1] << " " << c[2] << "," << c[3] << " "
                                                      << c[4] << "," << c[5] << " at " << x << "," << y;
  }
}

TEST(SurfaceFlooder, NormalsAtToleranceZeroSelectNothing) {
  GridFixture fx;
  uint8_t* p = fx.image->level(0, 0).data;
  for (uint32_t i = 0; i < 32 * 32; ++i, p += 4) p[0] = 127, p[1] = 127, p[2] = 254, p[3] = 255;
  SurfaceFlooder flooder;
  flooder.setMesh(fx.mesh);
  EXPECT_EQ(filled(flooder.flood(0, fx.image, {0.1f, 0.1f, 0, 0}, 0.0f, true)), 0u);
  EXPECT_EQ(filled(flooder.flood(0, fx.image, {0.1f, 0.1f, 0, 0}, 0.05f, true)), 32u * 32u);
}

}  // namespace
