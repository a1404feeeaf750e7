// The bake's plan without a device: tiles and their scale-bias, the trace size, padding, the
// scheduling names, and the normal pass's flip and tangent-space parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "bake/bakeexecutor.h"
#include "bake/bakerpassnormal.h"

namespace orvo {
namespace {

// Feeds small tables of sizes and modes to the bake's planning functions and compares the results
// with fixed values. The sizes build on each other: an output is halved to a trace size, output,
// storage and level give the tiles per side, and that number decides both how tiles are resolved
// and where each one lies in UV space. The last test does the same for the normal pass, whose two
// maps share one flip array.
TEST(BakePlan, TilesFollowStorageAndLevel) {
  // The count is the output side over the storage side, rounded up, times 2^level: 4096 / 2048 * 2
  // = 4, and 300 / 256 becomes 2. With sides of 1 the longer side decides.
  struct Case {
    int32_t width, height, storageWidth, storageHeight, level;
    uint32_t perSide;
  } cases[] = {{4096, 4096, 2048, 2048, 1, 4}, {2048, 2048, 2048, 2048, 0, 1}, {8192, 8192, 2048, 2048, 0, 4},
               {1024, 1024, 256, 256, 0, 4},   {512, 512, 512, 512, 3, 8},     {300, 300, 256, 256, 0, 2},
               // A tall or wide output: the storage halved both sides, so does the tiling.
               {1, 4096, 1, 2048, 0, 2},       {1, 4096, 1, 2048, 1, 4},       {4096, 1, 2048, 1, 0, 2},
               {512, 8192, 128, 2048, 0, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(bakeTilesPerSide(c.width, c.height, c.storageWidth, c.storageHeight, c.level), c.perSide)
        << c.width << "x" << c.height << " " << c.storageWidth << "x" << c.storageHeight << " " << c.level;
}

TEST(BakePlan, UnevenOutputsResolveBySumsWhileTheyAreSmall) {
  // Sums are used when a side does not divide by the tiles and the output is small. 1000 x 1001 at
  // 8 qualifies through 1001 / 8; 4097 x 4097 is uneven too, but too large.
  struct Case {
    int32_t width, height;
    uint32_t perSide;
    bool bySums;
  } cases[] = {{4096, 4096, 4, false}, {1, 4, 4, true},    {6, 6, 8, true},     {6, 6, 4, true},
               {512, 512, 1, false},   {1, 1, 1, false},   {1, 65535, 8, true}, {1000, 1001, 8, true},
               {4097, 4097, 4, false}, {4096, 4100, 8, false}};
  for (const Case& c : cases)
    EXPECT_EQ(bakeResolvesBySums(c.width, c.height, c.perSide), c.bySums) << c.width << "x" << c.height << " " << c.perSide;
}

TEST(BakePlan, TileScaleBiasCoversItsTile) {
  // Tile n of e per side maps its share of UV space onto clip -1..1.
  float sb[4];
  bakeTileScaleBias(5, 4, false, sb);  // column 1, row 1
  const float u0 = 0.25f, u1 = 0.5f;
  EXPECT_FLOAT_EQ(u0 * sb[0] + sb[2], -1.0f);
  EXPECT_FLOAT_EQ(u1 * sb[0] + sb[2], 1.0f);
  EXPECT_FLOAT_EQ(u0 * sb[1] + sb[3], -1.0f);
  // The flag negates the y pair, scale 8 and bias -3, so v = 0.25 lands on 1 and v = 0.5 on -1.
  bakeTileScaleBias(5, 4, true, sb);
  EXPECT_FLOAT_EQ(sb[1], -8.0f);
  EXPECT_FLOAT_EQ(sb[3], 3.0f);
}

TEST(BakePlan, TraceSizeHalvesBothSides) {
  int32_t w = 0, h = 0;
  bakeTraceSize(8192, 8192, 2048, w, h);
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(h, 2048);
  // The 1024 side would fit already, but it is halved along with the other to keep the
  // proportions.
  bakeTraceSize(4096, 1024, 2048, w, h);
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(h, 512);
  bakeTraceSize(512, 256, 4096, w, h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
}

TEST(BakePlan, PaddingModes) {
  float size = 9000.0f;
  EXPECT_EQ(bakePaddingTexels(3, size, 4096, 4096), 4096);
  EXPECT_EQ(size, 4096.0f);  // written back
  size = 4.7f;
  // The fraction is cut off, not rounded.
  EXPECT_EQ(bakePaddingTexels(3, size, 64, 64), 4);
  size = NAN;
  EXPECT_EQ(bakePaddingTexels(3, size, 64, 64), 0);
  EXPECT_EQ(bakePaddingTexels(0, size, 4096, 4096), 0);
  // Modes 1 and 2 take the padding from the output's size and ignore the custom size, which still
  // comes from the NaN case.
  EXPECT_EQ(bakePaddingTexels(1, size, 4096, 2048), 64);
  EXPECT_EQ(bakePaddingTexels(2, size, 4096, 2048), 128);
}

TEST(BakePlan, SchedulingNames) {
  EXPECT_STREQ(bakeSchedulingName(2), "Responsive");
  EXPECT_STREQ(bakeSchedulingName(3), "");
  EXPECT_EQ(parseBakeScheduling("Moderate"), 1);
  // 3 stands for no scheduling: null and unknown names parse to it, and its own name is the empty
  // string.
  EXPECT_EQ(parseBakeScheduling(nullptr), 3);
  EXPECT_EQ(parseBakeScheduling("high"), 3);
  EXPECT_EQ(bakeSchedulingLimit(2), 2048);
  EXPECT_EQ(bakeSchedulingLimit(0), 4096);
}

TEST(BakerPassNormalParams, FlipsAndTangentOrientation) {
  BakerPassNormal pass;
  float dither[2], flip[6];
  pass.intersectionParams(0.5f, 1, dither, flip);  // left-handed, no flips
  // Entries 0 to 2 belong to the tangent-space map, settings[0], and 3 to 5 to the object-space
  // map, settings[1].
  EXPECT_EQ(flip[1], -1.0f);
  EXPECT_EQ(flip[4], 1.0f);  // object space ignores the orientation
  pass.settings[0].flip[1] = true;
  pass.intersectionParams(0.5f, 1, dither, flip);
  EXPECT_EQ(flip[1], 1.0f);
  pass.intersectionParams(0.5f, 0, dither, flip);
  EXPECT_EQ(flip[1], -1.0f);
  pass.settings[1].dither = false;
  pass.settings[1].flip[0] = true;
  pass.intersectionParams(0.25f, 0, dither, flip);
  EXPECT_EQ(dither[0], 0.25f);
  // Dithering is switched per map: the second gets 0 while the first keeps the amplitude passed
  // in.
  EXPECT_EQ(dither[1], 0.0f);
  EXPECT_EQ(flip[3], -1.0f);
  float params[4];
  BakerPassNormal::tangentSpaceParams(1, false, params);
  // The weights 1, 2, 4 and 8 pack four flags of 0 or 1 into one number: 12 = 4 + 8 means the last
  // two are set, and the 3 below the first two.
  EXPECT_EQ(params[0] + params[1] * 2 + params[2] * 4 + params[3] * 8, 12.0f);
  BakerPassNormal::tangentSpaceParams(2, false, params);
  EXPECT_EQ(params[0] + params[1] * 2 + params[2] * 4 + params[3] * 8, 3.0f);
  BakerPassNormal::tangentSpaceParams(-1, true, params);
  EXPECT_EQ(params[0] + params[1] * 2 + params[2] * 4 + params[3] * 8, 0.0f);
}

}  // namespace
}  // namespace orvo
