// Comparison metrics and their refusals, the difference picture, chart-edge padding, pasting
// and line drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/log.h"
#include "image/compare.h"
#include "image/dilation.h"
#include "image/imageedit.h"
#include "image/pixelaccess.h"

using namespace orvo;

namespace {

// A mip count of 0 asks for the full chain down to 1 x 1. The pixels start as zero, and many tests
// below rely on that for their black or transparent background.
ImageHandle makeImage(uint32_t p_w, uint32_t p_h, uint32_t p_format, uint8_t p_mips = 1, uint16_t p_layers = 1,
                      uint32_t p_depth = 1) {
  ImageDesc d;
  d.width = p_w;
  d.height = p_h;
  d.depth = p_depth;
  d.layers = p_layers;
  d.mipCount = p_mips;
  d.format = static_cast<uint8_t>(p_format);
  return createImage(d);
}

TEST(CompareImages, RefusalsLogTheirReason) {
  struct Case {
    ImageHandle rhs;
    const char* message;
  };
  ImageHandle lhs = makeImage(2, 2, cpr::BGRA8);
  // Each entry departs from the 2 x 2 BGRA8 image in one respect, so that the check named by its
  // message is the one that refuses it. For example, mip count 0 gives 2 levels against 1.
  const Case cases[] = {
      {makeImage(3, 2, cpr::BGRA8), "Images for comparison have different width"},
      {makeImage(2, 3, cpr::BGRA8), "Images for comparison have different height"},
      {makeImage(2, 2, cpr::BGRA8, 1, 1, 2), "Images for comparison have different depth"},
      {makeImage(2, 2, cpr::BGRA8, 1, 6), "Images for comparison have different layer count"},
      {makeImage(2, 2, cpr::BGRA8, 0), "Images for comparison have different mip count"},
      {makeImage(2, 2, cpr::BC1), "RHS image is not in a format viable for comparison"},
      {makeImage(2, 2, cpr::R8), "Images have different channel counts"},
  };
  for (const Case& c : cases) {
    // The last error stays until it is cleared. Without the second clear below,
    // generateDifferenceImage could pass on the message left by compareImages.
    clearLastLogError();
    // A refusal returns infinity, which is above any finite tolerance, so a caller that looks only
    // at the number still sees a mismatch.
    EXPECT_EQ(compareImages(lhs, c.rhs, IMAGE_COMPARE_MEAN_SQUARED), INFINITY) << c.message;
    EXPECT_STREQ(getLastLogError(), c.message);
    clearLastLogError();
    EXPECT_FALSE(generateDifferenceImage(lhs, c.rhs, 0.0f));
    EXPECT_STREQ(getLastLogError(), c.message);
  }
  clearLastLogError();
  EXPECT_EQ(compareImages(makeImage(2, 2, cpr::BC7), lhs, 0), INFINITY);
  EXPECT_STREQ(getLastLogError(), "LHS image is not in a format viable for comparison");
  // An unknown metric gives 0 here, the same number as equal images give on the valid metric
  // below, so the log message is what tells them apart. The previous message differs, so a stale
  // one would fail the check without clearing.
  EXPECT_EQ(compareImages(lhs, lhs, 2), 0.0f);
  EXPECT_STREQ(getLastLogError(), "Invalid comparison metric");
  EXPECT_EQ(compareImages(lhs, lhs, 1), 0.0f) << "the same image";
}

TEST(CompareImages, PremultipliedMeansOverAllLevels) {
  // Two RGBA_FLOAT32 images with mips; BGRA8 against RGBA16 also compares (4 channels each).
  ImageHandle a = makeImage(4, 2, cpr::RGBA_FLOAT32, 0);
  ImageHandle b = makeImage(4, 2, cpr::RGBA_FLOAT32, 0);
  double sumAbs = 0.0, sumSq = 0.0, pixels = 0.0;
  // The chain is 4 x 2, 2 x 1 and 1 x 1, which is 8 + 2 + 1 = 11 pixels, so the sums are divided
  // by 44 channel values. Each pixel weighs the same whatever its level.
  for (uint32_t mip = 0; mip < a->mipCount(); ++mip) {
    float* pa = reinterpret_cast<float*>(a->level(0, mip).data);
    float* pb = reinterpret_cast<float*>(b->level(0, mip).data);
    const uint32_t n = a->level(0, mip).width * a->level(0, mip).height;
    for (uint32_t i = 0; i < n; ++i) {
      // Alpha grows with the mip, 0.5 then 0.6 then 0.7, so the lower levels do not merely repeat
      // the first one.
      const float la[4] = {0.1f * float(i), 0.5f, 1.0f, 0.5f + 0.1f * float(mip)};
      const float lb[4] = {0.2f, 0.25f * float(i), 0.0f, 1.0f};
      std::memcpy(pa + 4 * i, la, 16);
      std::memcpy(pb + 4 * i, lb, 16);
      for (int c = 0; c < 4; ++c) {
        // Colours are compared after multiplying by their own alpha, and alpha is compared as it
        // is. For pixel 0 of mip 0 the differences are 0 x 0.5 - 0.2 x 1 = -0.2 in red, 0.25 in
        // green, 0.5 in blue and -0.5 in alpha.
        const double d = c < 3 ? double(la[c]) * la[3] - double(lb[c]) * lb[3] : double(la[3]) - lb[3];
        sumAbs += std::fabs(d);
        sumSq += d * d;
      }
      pixels += 1.0;
    }
  }
  // A tolerance this tight needs sums kept in double. The float overload is compared with the
  // rounded value instead.
  EXPECT_NEAR(compareImagesPrecise(a, b, IMAGE_COMPARE_MEAN_ABSOLUTE), sumAbs / (pixels * 4), 1e-12);
  EXPECT_NEAR(compareImagesPrecise(a, b, IMAGE_COMPARE_MEAN_SQUARED), sumSq / (pixels * 4), 1e-12);
  EXPECT_FLOAT_EQ(compareImages(a, b, IMAGE_COMPARE_MEAN_SQUARED), float(sumSq / (pixels * 4)));

  ImageHandle bytes = makeImage(1, 1, cpr::BGRA8);
  std::memcpy(bytes->level(0, 0).data, "\x00\x00\xFF\xFF", 4);  // opaque red
  ImageHandle wide = makeImage(1, 1, cpr::RGBA16);
  const uint16_t black[4] = {0, 0, 0, 65535};
  std::memcpy(wide->level(0, 0).data, black, 8);
  // Both alphas read as 1, from 255 and from 65535, so only red differs: (1 + 0 + 0 + 0) / 4 =
  // 0.25.
  EXPECT_FLOAT_EQ(compareImages(bytes, wide, IMAGE_COMPARE_MEAN_ABSOLUTE), 0.25f);

  // A single-channel image reads as grey: its difference counts three times over one channel.
  ImageHandle g1 = makeImage(1, 1, cpr::R_FLOAT32);
  ImageHandle g2 = makeImage(1, 1, cpr::R_FLOAT32);
  reinterpret_cast<float*>(g1->level(0, 0).data)[0] = 0.5f;
  // The second image is still zero, so the sum is 0.5 + 0.5 + 0.5, divided by the one stored
  // channel.
  EXPECT_FLOAT_EQ(compareImages(g1, g2, IMAGE_COMPARE_MEAN_ABSOLUTE), 1.5f);
}

TEST(GenerateDifferenceImage, RedWhereDifferentWhiteWhereEqual) {
  ImageHandle a = makeImage(2, 1, cpr::RGBA_FLOAT32);
  ImageHandle b = makeImage(2, 1, cpr::RGBA_FLOAT32);
  const float pixels[8] = {0.5f, 0.5f, 0.5f, 1.0f, 0.2f, 0.4f, 0.6f, 1.0f};
  std::memcpy(a->level(0, 0).data, pixels, 32);
  std::memcpy(b->level(0, 0).data, pixels, 32);
  // Index 5 is the green of pixel 1.
  reinterpret_cast<float*>(b->level(0, 0).data)[5] += 1e-4f;  // pixel 1 differs slightly
  ImageHandle diff = generateDifferenceImage(a, b, 0.0f);
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff->desc(), a->desc());
  const float* d = reinterpret_cast<const float*>(diff->level(0, 0).data);
  // The picture is 0.8 of a marker colour plus 0.2 of the left image. Equal pixels take the white
  // marker, giving 0.8 + 0.1 = 0.9 here. Different ones take (0.95, 0, 0.12), so pixel 1 becomes
  // 0.8, 0.08 and 0.216.
  EXPECT_FLOAT_EQ(d[0], 0.8f + 0.2f * 0.5f);
  EXPECT_FLOAT_EQ(d[3], 1.0f);
  EXPECT_FLOAT_EQ(d[4], 0.8f * 0.95f + 0.2f * 0.2f) << "fuzziness 0 marks any difference";
  EXPECT_FLOAT_EQ(d[5], 0.2f * 0.4f);
  EXPECT_FLOAT_EQ(d[6], 0.8f * 0.12f + 0.2f * 0.6f);
  // The green difference of 1e-4 is above this fuzziness, yet the pixel must turn white. Its
  // square, 1e-8, is below, so the threshold is not held against the plain difference.
  ImageHandle tolerant = generateDifferenceImage(a, b, 1e-6f);
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(tolerant->level(0, 0).data)[4], 0.8f + 0.2f * 0.2f);
}

TEST(CompareImages, NaNsDifferFromNumbersAndEqualEachOther) {
  // Pixel 0 of the left image is (NaN, 0, 0, 1), pixel 1 (inf, 0, 0, 1); a render with a NaN
  // must not pass a comparison against its reference (a NaN mean compares false with any
  // tolerance), and the same broken file read twice is still equal to itself.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float broken[8] = {nan, 0, 0, 1, inf, 0, 0, 1};
  const float clean[8] = {0, 0, 0, 1, 0, 0, 0, 1};
  // Builds a new image on every call, so comparing broken with broken involves two separate images
  // and cannot pass merely because both handles are the same.
  auto image = [](const float* p_pixels) {
    ImageHandle i = makeImage(2, 1, cpr::RGBA_FLOAT32);
    std::memcpy(i->level(0, 0).data, p_pixels, 32);
    return i;
  };
  for (uint32_t metric : {IMAGE_COMPARE_MEAN_ABSOLUTE, IMAGE_COMPARE_MEAN_SQUARED}) {
    EXPECT_EQ(compareImagesPrecise(image(broken), image(clean), metric), INFINITY) << metric;
    EXPECT_EQ(compareImagesPrecise(image(clean), image(broken), metric), INFINITY) << metric;
    // Infinity minus infinity is NaN, so equal infinities have to be recognised without relying on
    // the subtraction, just as NaN against NaN does.
    EXPECT_EQ(compareImagesPrecise(image(broken), image(broken), metric), 0.0) << metric;
  }
  // Colour under alpha 0 is nothing to see, whatever it holds.
  const float hidden[8] = {nan, inf, 0, 0, 0, 0, 0, 0};
  const float empty[8] = {};
  // Multiplying by alpha is not enough here, because NaN x 0 and infinity x 0 are both NaN. The
  // colour has to be dropped when alpha is 0.
  EXPECT_EQ(compareImagesPrecise(image(hidden), image(empty), IMAGE_COMPARE_MEAN_SQUARED), 0.0);

  // The difference picture marks the NaN and the infinity red (finite, the left colour left
  // out there); NaN against NaN is white.
  for (const float* rhs : {clean, broken}) {
    ImageHandle diff = generateDifferenceImage(image(broken), image(rhs), 0.0f);
    ASSERT_TRUE(diff);
    const float* d = reinterpret_cast<const float*>(diff->level(0, 0).data);
    // Adding 0.2 of a NaN or infinite left colour would spoil the result, so just the marker's
    // share remains: 0.76 for red and 0.8 for white. The test on rhs compares array addresses, not
    // contents.
    const float red = rhs == clean ? 0.8f * 0.95f : 0.8f;
    EXPECT_FLOAT_EQ(d[0], red);
    EXPECT_FLOAT_EQ(d[1], rhs == clean ? 0.0f : 0.8f);
    EXPECT_FLOAT_EQ(d[3], 1.0f);
    EXPECT_FLOAT_EQ(d[4], red);
  }
}

// Coverage maps drawn as text, bottom row first: '#' covered, '.' not.
ImageHandle coverage(const char* const* p_rows, uint32_t p_w, uint32_t p_h) {
  ImageHandle image = makeImage(p_w, p_h, cpr::BGRA8);
  for (uint32_t y = 0; y < p_h; ++y) {
    for (uint32_t x = 0; x < p_w; ++x) {
      // Column and row are written into blue and green in steps of 10, so a padded texel shows
      // which texel it was copied from. The steps fit a byte up to index 25. Uncovered texels keep
      // alpha 0 from the zeroed storage.
      uint8_t* px = image->level(0, 0).data + (y * p_w + x) * 4;
      if (p_rows[y][x] == '#') {
        px[0] = uint8_t(10 * x);
        px[1] = uint8_t(10 * y);
        px[2] = 200;
        px[3] = 255;
      }
    }
  }
  return image;
}

TEST(Dilation, OffsetsPointAtTheNearestCoveredTexel) {
  //  row 2  . . . . .
  //  row 1  . . . . .
  //  row 0  . . . # .
  const char* rows[] = {"...#.", ".....", "....."};
  ImageHandle image = coverage(rows, 5, 3);
  const std::vector<uint32_t> offsets = computeDilationOffsets(image);
  ASSERT_EQ(offsets.size(), 15u);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      // Offsets are relative and signed, stored row by row with one per texel. Texel (4, 2) needs
      // (-1, -2) to reach (3, 0), and the covered texel itself needs (0, 0).
      const uint32_t o = offsets[y * 5 + x];
      EXPECT_EQ(int(x) + dilationOffsetX(o), 3) << x << "," << y;
      EXPECT_EQ(int(y) + dilationOffsetY(o), 0) << x << "," << y;
    }
  }
  ASSERT_TRUE(dilateImage(image, offsets, 3, true));
  const uint8_t* level = image->level(0, 0).data;
  // Blue 30 is 10 x 3, the mark of column 3. Distance counts steps along x plus steps along y: (4,
  // 2) is 1 + 2 = 3 away and is filled, (0, 2) is 3 + 2 = 5 away and is not.
  EXPECT_EQ(level[(0 * 5 + 0) * 4 + 0], 30) << "(0, 0) is 3 away: padded from (3, 0)";
  EXPECT_EQ(level[(0 * 5 + 0) * 4 + 3], 255) << "made opaque";
  EXPECT_EQ(level[(2 * 5 + 4) * 4 + 2], 200) << "(4, 2) is 3 away";
  EXPECT_EQ(level[(2 * 5 + 0) * 4 + 2], 0) << "(0, 2) is 5 away: left alone";
  EXPECT_EQ(level[(2 * 5 + 0) * 4 + 3], 0);

  // Nothing covered: no texel gets an offset; maxDistance 0 changes nothing.
  const char* empty[] = {"...", "..."};
  ImageHandle blank = coverage(empty, 3, 2);
  for (uint32_t o : computeDilationOffsets(blank)) EXPECT_EQ(o, 0u);
  // A fresh image is needed, since the first one has already been padded. Texel (0, 0) must keep
  // alpha 0 even though opaque output is requested.
  ImageHandle before = coverage(rows, 5, 3);
  EXPECT_TRUE(dilateImage(before, computeDilationOffsets(before), 0, true));
  EXPECT_EQ(before->level(0, 0).data[3], 0);
  EXPECT_TRUE(computeDilationOffsets(makeImage(2, 2, cpr::R8)).empty());
  // Four offsets is the right number for 2 x 2 texels, so the refusal comes from R8, which has no
  // alpha to read coverage from.
  EXPECT_FALSE(dilateImage(makeImage(2, 2, cpr::R8), std::vector<uint32_t>(4, 0), 2, false));
  EXPECT_FALSE(dilateImage(image, std::vector<uint32_t>(3, 0), 2, false)) << "offsets of the wrong size";
}

TEST(Dilation, FloatAndSixteenBitCoverage) {
  ImageHandle floats = makeImage(3, 1, cpr::RGBA_FLOAT32);
  // The middle texel is the only covered one: an alpha of 0.001 is enough. Its neighbours have
  // alpha 0 and -1.
  const float px[12] = {0, 0, 0, 0, 0.25f, 0.5f, 0.75f, 0.001f, 0, 0, 0, -1.0f};
  std::memcpy(floats->level(0, 0).data, px, 48);
  ASSERT_TRUE(dilateImage(floats, computeDilationOffsets(floats), 1, false));
  const float* out = reinterpret_cast<const float*>(floats->level(0, 0).data);
  // The colour is copied as stored, not scaled by the tiny alpha of its source.
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[3], 0.0f) << "alpha kept without makeOpaque";
  EXPECT_EQ(out[10], 0.75f) << "negative alpha counts as uncovered";
  ImageHandle wide = makeImage(2, 1, cpr::RGBA16);
  // An alpha of 1 out of 65535 already counts as covered. The padded texel then gets full alpha,
  // 65535, rather than the 1 of its source.
  const uint16_t w[8] = {1, 2, 3, 1, 0, 0, 0, 0};
  std::memcpy(wide->level(0, 0).data, w, 16);
  ASSERT_TRUE(dilateImage(wide, computeDilationOffsets(wide), 5, true));
  const uint16_t* o16 = reinterpret_cast<const uint16_t*>(wide->level(0, 0).data);
  EXPECT_EQ(o16[4], 1);
  EXPECT_EQ(o16[7], 65535);
}

TEST(PasteImageRegion, ClipsAtEveryEdge) {
  ImageHandle target = makeImage(4, 4, cpr::R8);
  ImageHandle source = makeImage(4, 4, cpr::R8, 0);
  // Values start at 1, so a 0 in the target means that nothing was pasted there.
  for (uint32_t i = 0; i < 16; ++i) source->level(0, 0).data[i] = uint8_t(i + 1);
  source->level(0, 1).data[0] = 99;
  // At (-2, -2): the source from its third row and column lands in the destination's corner.
  ASSERT_TRUE(pasteImageRegion(target, source, -2, -2, 0));
  const uint8_t* t = target->level(0, 0).data;
  // Target (0, 0) takes source (2, 2), which is index 2 x 4 + 2 = 10 and holds 11. The next source
  // row starts at index 14 and gives 15 and 16.
  const uint8_t expected[16] = {11, 12, 0, 0, 15, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(t, expected, 16));
  // Just the mip's first texel falls inside the target, at index 3 x 4 + 3 = 15.
  ASSERT_TRUE(pasteImageRegion(target, source, 3, 3, 1)) << "a 2 x 2 mip at the far corner";
  EXPECT_EQ(t[15], 99);
  EXPECT_TRUE(pasteImageRegion(target, source, 10, 0, 0)) << "entirely outside: nothing to copy";
  // A 4 x 4 chain has mips 0 to 2, so 3 is the first one missing.
  EXPECT_FALSE(pasteImageRegion(target, source, 0, 0, 3)) << "no such mip";
  EXPECT_FALSE(pasteImageRegion(target, makeImage(2, 2, cpr::BGRA8), 0, 0, 0)) << "formats differ";
  // Both sides have the same format and size here, so it is the block format itself that is
  // refused.
  EXPECT_FALSE(pasteImageRegion(makeImage(4, 4, cpr::BC1), makeImage(4, 4, cpr::BC1), 0, 0, 0));
  EXPECT_FALSE(pasteImageRegion(ImageHandle(), source, 0, 0, 0));
}

// Looks at byte 2, the red of BGRA8, so it finds a line only if its colour has red and the
// background has none. Points come out row by row.
std::vector<std::pair<int, int>> drawnPixels(const ImageHandle& p_image) {
  std::vector<std::pair<int, int>> points;
  const ImageLevel& level = p_image->level(0, 0);
  for (uint32_t y = 0; y < level.height; ++y) {
    for (uint32_t x = 0; x < level.width; ++x) {
      if (level.data[(y * level.width + x) * 4 + 2] != 0) points.emplace_back(int(x), int(y));
    }
  }
  return points;
}

TEST(DrawImageLine, PointsAndBlending) {
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  ImageHandle image = makeImage(8, 8, cpr::BGRA8);
  drawImageLine(image, 0, 0, 5, 2, red, false, false);
  // One pixel per column, with the exact stepping pinned: at x = 4 the ideal line is at y = 1.6
  // but the expected pixel is still in row 1, so another rounding rule would fail.
  const std::vector<std::pair<int, int>> line = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}};
  std::vector<std::pair<int, int>> drawn = drawnPixels(image);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, line) << "six pixels from (0, 0) to (5, 2)";

  ImageHandle diagonal = makeImage(8, 8, cpr::BGRA8);
  // The line runs through (6, 6), (7, 7), (8, 8) and (9, 9). The last argument leaves out the
  // first point and the 8 x 8 image cuts off the last two.
  drawImageLine(diagonal, 6, 6, 9, 9, red, false, true);
  EXPECT_EQ(drawnPixels(diagonal), (std::vector<std::pair<int, int>>{{7, 7}})) << "first skipped, outside skipped";

  // Blend: (1 - a) x old + 255 x c x a per byte; additive adds only where c is not 0.
  ImageHandle blend = makeImage(1, 1, cpr::BGRA8);
  std::memcpy(blend->level(0, 0).data, "\x64\x64\x64\x11", 4);
  const float half[4] = {1.0f, 0.0f, 0.5f, 0.5f};
  drawImageLine(blend, 0, 0, 0, 0, half, false, false);
  // From 100 each, red is 50 + 127.5 = 177.5, green 50 and blue 50 + 63.75 = 113.75, with the
  // fractions cut off. The bytes are in blue, green, red order, and the stored alpha stays as it
  // was.
  EXPECT_EQ(0, std::memcmp(blend->level(0, 0).data, "\x71\x32\xB1\x11", 4));
  drawImageLine(blend, 0, 0, 0, 0, half, true, false);
  // Additive drawing does not fade the old value: blue is 113 + 63.75 = 176.75, stored as 176, and
  // red is 177 + 127.5, held at 255.
  EXPECT_EQ(0, std::memcmp(blend->level(0, 0).data, "\xB0\x32\xFF\x11", 4)) << "green untouched, red clamps";
  ImageHandle other = makeImage(2, 2, cpr::RGBA16);
  drawImageLine(other, 0, 0, 1, 1, red, false, false);
  // Four texels of 8 bytes each make the 32 bytes checked.
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(other->level(0, 0).data[i], 0) << "only BGRA8 is drawn on";
}

}  // namespace
