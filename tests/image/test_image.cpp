// The image type: level geometry and sizes, zeroed storage, size limits, level reallocation,
// duplication, the pixel accessor with its bilinear sampler and cube face directions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/log.h"
#include "image/image.h"
#include "image/pixelaccess.h"

using namespace orvo;

namespace {

// Passes its values on unchanged, zeros and unknown formats included, so that the tests can see
// what the image makes of them. A mip count of 0 asks for the full chain.
ImageDesc makeDesc(uint32_t p_w, uint32_t p_h, uint32_t p_format, uint8_t p_mips = 1, uint16_t p_layers = 1,
                   uint32_t p_d = 1) {
  ImageDesc d;
  d.width = p_w;
  d.height = p_h;
  d.depth = p_d;
  d.layers = p_layers;
  d.mipCount = p_mips;
  d.format = static_cast<uint8_t>(p_format);
  return d;
}

TEST(Image, DescriptorIsNormalisedAndLevelsLaidOut) {
  // Zero width, height and depth each become 1, and the format number 200 falls back to BGRA8.
  ImageHandle tiny = createImage(makeDesc(0, 0, 200, 1, 1, 0));
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->desc(), makeDesc(1, 1, cpr::BGRA8));

  ImageHandle chain = createImage(makeDesc(256, 64, cpr::RGBA16, 0));
  ASSERT_TRUE(chain);
  // The longer side decides: 256 halves to 1 in 8 steps, which makes 9 levels. The shorter side
  // reaches 1 at level 6 and is held there instead of falling to 0.
  ASSERT_EQ(chain->mipCount(), 9u);
  EXPECT_EQ(chain->level(0, 8).width, 1u);
  EXPECT_EQ(chain->level(0, 8).height, 1u);
  EXPECT_EQ(chain->level(0, 2).width, 64u);
  EXPECT_EQ(chain->level(0, 2).height, 16u);
  EXPECT_EQ(chain->level(0, 2).byteSize, 64u * 16 * 8);

  EXPECT_EQ(createImage(makeDesc(5, 3, cpr::BC1))->level(0, 0).byteSize, 16u) << "8 x 4 texels of 4 bits";
  // Rows are packed without padding: 5 x 3 x 4 = 60 bytes.
  EXPECT_EQ(createImage(makeDesc(5, 3, cpr::BGRA8))->level(0, 0).byteSize, 60u);
  EXPECT_EQ(createImage(makeDesc(4, 4, cpr::BC7, 0))->level(0, 2).byteSize, 16u) << "1 x 1 rounds up to a block";
  // One level holds all depth slices, so its size includes the factor 3.
  EXPECT_EQ(createImage(makeDesc(4, 4, cpr::RGBA_FLOAT32, 1, 1, 3))->level(0, 0).byteSize, 4u * 4 * 3 * 16);
}

TEST(Image, StorageIsZeroFilledAndAligned) {
  // Dirty the heap first so that reused memory would show.
  for (int i = 0; i < 4; ++i) {
    // The handle is released at the end of each pass, which gives the filled memory back to the
    // heap. The image checked below has the same description, so it asks for blocks of the same
    // sizes.
    ImageHandle dirty = createImage(makeDesc(64, 64, cpr::RGBA_FLOAT32, 0, 6));
    for (uint32_t k = 0; k < dirty->levelCount(); ++k) std::memset(dirty->levels()[k].data, 0xAB, dirty->levels()[k].byteSize);
  }
  ImageHandle image = createImage(makeDesc(64, 64, cpr::RGBA_FLOAT32, 0, 6));
  for (uint32_t k = 0; k < image->levelCount(); ++k) {
    const ImageLevel& level = image->levels()[k];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(level.data) % 16, 0u);
    // ASSERT stops at the first wrong byte. Level 0 alone has 64 x 64 x 16 = 65536 bytes, and
    // EXPECT could report each of them.
    for (uint64_t b = 0; b < level.byteSize; ++b) ASSERT_EQ(level.data[b], 0) << "level " << k << " byte " << b;
  }
}

TEST(Image, OversizedImagesAreRefusedWithAnError) {
  struct Case {
    ImageDesc desc;
    const char* message;
  };
  // Depth is held to the same limit per side as width and height. The last two entries are within
  // that limit on every side and fail on total size: 16384 x 16384 texels of 16 bytes are 2^32
  // bytes per slice, and 4097 slices exceed 2^44.
  const Case cases[] = {
      {makeDesc(16385, 16, cpr::BGRA8), "exceeds the largest supported size of 16384 per side"},
      {makeDesc(16, 16385, cpr::BGRA8), "exceeds the largest supported size of 16384 per side"},
      {makeDesc(16, 16, cpr::BGRA8, 1, 1, 70000), "exceeds the largest supported size of 16384 per side"},
      {makeDesc(16384, 16384, cpr::RGBA_FLOAT32, 0, 65535, 16384), "is too large to store"},
      {makeDesc(16384, 16384, cpr::RGBA_FLOAT32, 1, 1, 4097), "is too large to store"},
  };
  for (const Case& c : cases) {
    clearLastLogError();
    // A constructor has no result to return, so a refused image exists without levels and
    // isAllocated must be asked. createImage turns the same refusal into an empty handle.
    Image raw(c.desc);
    EXPECT_FALSE(raw.isAllocated());
    EXPECT_EQ(raw.levelCount(), 0u);
    EXPECT_FALSE(createImage(c.desc));
    EXPECT_NE(std::string(getLastLogError()).find(c.message), std::string::npos) << getLastLogError();
  }
  EXPECT_TRUE(createImage(makeDesc(16384, 1, cpr::R8))) << "the limit itself is allowed";
}

TEST(Image, AllocateLevelsKeepsMatchingStorage) {
  ImageHandle image = createImage(makeDesc(8, 8, cpr::BGRA8, 1, 2));
  image->level(1, 0).data[5] = 77;
  // The address is remembered as well as the byte, because a copy into new storage would keep the
  // byte but not the address.
  uint8_t* layer1 = image->level(1, 0).data;
  ASSERT_TRUE(image->allocateMipChain());
  EXPECT_EQ(image->mipCount(), 4u);
  EXPECT_EQ(image->level(1, 0).data, layer1) << "level 0 keeps its storage";
  EXPECT_EQ(image->level(1, 0).data[5], 77);
  EXPECT_EQ(image->level(1, 3).width, 1u);
  // Going from 4 levels back to 2 must also leave the data of level 0 alone.
  ASSERT_TRUE(image->allocateLevels(2));
  EXPECT_EQ(image->mipCount(), 2u);
  EXPECT_EQ(image->level(1, 0).data[5], 77);
  EXPECT_EQ(image->level(1, 1).width, 4u);
}

TEST(Image, DuplicateCopiesEveryLayerAndLevel) {
  ImageHandle cube = createImage(makeDesc(16, 16, cpr::RGBA16, 0, 6));
  for (uint32_t k = 0; k < cube->levelCount(); ++k) {
    // The start value k * 31 differs, modulo 256, for each of the 30 levels, so a copy that mixes
    // up levels or layers shows.
    for (uint64_t b = 0; b < cube->levels()[k].byteSize; ++b) cube->levels()[k].data[b] = uint8_t(k * 31 + b);
  }
  ImageHandle copy = duplicateImage(cube);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->desc(), cube->desc());
  ASSERT_EQ(copy->levelCount(), 30u);
  for (uint32_t k = 0; k < cube->levelCount(); ++k) {
    // The addresses must differ, since the comparison of contents would also pass if both images
    // shared their storage.
    EXPECT_NE(copy->levels()[k].data, cube->levels()[k].data);
    EXPECT_EQ(0, std::memcmp(copy->levels()[k].data, cube->levels()[k].data, cube->levels()[k].byteSize));
  }
  // A mip count that is neither 1 nor the full chain survives duplication.
  ImageHandle partial = createImage(makeDesc(64, 64, cpr::R8));
  // The full chain of a 64 x 64 image has 7 levels, so 3 can only come from the source's own
  // count.
  partial->allocateLevels(3);
  EXPECT_EQ(duplicateImage(partial)->mipCount(), 3u);
  EXPECT_FALSE(duplicateImage(ImageHandle()));
}

// An index out of range is a bug of the caller: debug and sanitizer builds stop there with the
// values in the message; release builds log it and hand out the nearest level.
TEST(Image, LevelOutOfRangeIsACheckedBug) {
  ImageDesc desc;
  desc.width = 8;
  desc.height = 8;
  desc.mipCount = 0;
  ImageHandle image = createImage(desc);
  ASSERT_EQ(image->mipCount(), 4u);
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // This style runs the test program again for the dying statement instead of continuing in a
  // forked copy, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Mips 0 to 3 exist, so 4 is the first bad index. The expected text is a regular expression,
  // hence the escaped parentheses. The release branch searches for plain text and needs none.
  EXPECT_DEATH(image->level(0, 4), "check failed: p_mip < uint32_t\\(m_desc.mipCount\\) \\(4 vs 4\\)");
  EXPECT_DEATH(image->level(1, 0), "p_layer < uint32_t\\(m_desc.layers\\) \\(1 vs 1\\)");
#else
  clearLastLogError();
  const ImageLevel& nearest = image->level(0, 9);
  // Comparing addresses shows that the caller gets the real last level, not a copy of it.
  EXPECT_EQ(&nearest, &image->level(0, 3));
  EXPECT_NE(std::string(getLastLogError()).find("INTERNAL ERROR: check failed: p_mip < uint32_t(m_desc.mipCount) (9 vs 4)"),
            std::string::npos)
      << getLastLogError();
#endif
}

TEST(PixelAccessor, ReadsAndSamplesBilinearly) {
  ImageHandle image = createImage(makeDesc(2, 2, cpr::R_FLOAT32));
  float* p = reinterpret_cast<float*>(image->level(0, 0).data);
  p[0] = 0.0f;  // (0, 0)
  p[1] = 1.0f;  // (1, 0)
  p[2] = 2.0f;  // (0, 1)
  p[3] = 4.0f;  // (1, 1)
  ImagePixelAccessor a(image, 0, 0);
  ASSERT_TRUE(a.reader && a.writer);
  EXPECT_EQ(a.bytesPerPixel, 4u);
  EXPECT_EQ(readPixelAt(a, 1, 1)[0], 4.0f);
  // Texel centres lie at (x + 0.5) / 2, so 0.25 falls exactly on the first texel and nothing is
  // blended in.
  EXPECT_FLOAT_EQ(a.sampleBilinear(0.25f, 0.25f)[0], 0.0f) << "texel centre";
  EXPECT_FLOAT_EQ(a.sampleBilinear(0.5f, 0.5f)[0], 7.0f / 4.0f) << "middle blends all four";
  // Holding the position at the last texel would read 1.0 here. The expected value is the mean of
  // 0 and 1 instead, so code that relies on clamped edges would see a difference.
  EXPECT_FLOAT_EQ(a.sampleBilinear(1.0f, 0.25f)[0], 0.5f) << "u near 1 blends the last two texels half and half";
  EXPECT_FLOAT_EQ(a.sampleBilinear(-5.0f, NAN)[0], 0.0f) << "outside and NaN clamp to the first texel";
  // R_FLOAT32 stores no alpha, and the reader fills in 1.
  EXPECT_EQ(a.sampleBilinear(0.5f, 0.5f)[3], 1.0f);

  ImageHandle single = createImage(makeDesc(1, 1, cpr::BGRA8));
  std::memcpy(single->level(0, 0).data, "\x10\x20\x30\x40", 4);
  ImagePixelAccessor s(single, 0, 0);
  // With a single texel there is no neighbour to blend with, so each coordinate, even u = 7 with v
  // = -6, must return it. Index 0 of the result is red, which is the third stored byte.
  for (float u : {0.0f, 0.3f, 1.0f, 7.0f}) {
    const RGBAFloat v = s.sampleBilinear(u, 1.0f - u);
    EXPECT_FLOAT_EQ(v[0], 0x30 / 255.0f);
    EXPECT_FLOAT_EQ(v[2], 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(v[3], 0x40 / 255.0f);
  }

  ImagePixelAccessor empty(ImageHandle(), 0, 0);
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.reader, nullptr);
  // Block formats have no reader for single pixels, so callers have to check the pointer before
  // using it.
  EXPECT_EQ(ImagePixelAccessor(createImage(makeDesc(4, 4, cpr::BC7)), 0, 0).reader, nullptr);
}

TEST(PixelAccessor, CubeAccessorAndFaceDirections) {
  ImageHandle cube = createImage(makeDesc(4, 4, cpr::RGBA_FLOAT32, 1, 6));
  CubeImageAccessor faces(cube);
  // Entry 0 stays empty and layer f sits in entry f + 1, so the accessor's index is one higher
  // than the layer's.
  EXPECT_EQ(faces.faces[0].data, nullptr);
  for (uint32_t f = 0; f < 6; ++f) EXPECT_EQ(faces.faces[f + 1].data, cube->level(f, 0).data);
  EXPECT_EQ(CubeImageAccessor(createImage(makeDesc(4, 4, cpr::BGRA8))).faces[1].data, nullptr);

  // Pixel (0, 3) of a 4-wide face: s = -0.75, t = 0.75.
  const float s = -0.75f, t = 0.75f;
  // s is (0 + 0.5) / 4 x 2 - 1 = -0.75 and t is (3 + 0.5) / 4 x 2 - 1 = 0.75. The directions are
  // not normalised: the face's own axis stays at 1 or -1. Faces count from 0 here, and 6, the
  // first number past the end, gives a zero vector.
  const RGBAFloat expected[7] = {{1, -t, -s, 0}, {-1, -t, s, 0}, {s, 1, t, 0},   {s, -1, -t, 0},
                                 {s, -t, 1, 0},  {-s, -t, -1, 0}, {0, 0, 0, 0}};
  // Exact comparison works because 0.75 and 1 have exact float values.
  for (uint32_t f = 0; f < 7; ++f) EXPECT_EQ(cubeFaceDirection(0, 3, f, 4), expected[f]) << "face " << f;
}

}  // namespace
