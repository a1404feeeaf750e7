// The frame rate fraction and the quality-to-rate-factor rule.
#include <gtest/gtest.h>

#include <cmath>

#include "video/videoexporterffmpeg.h"
#include "video/videoframerate.h"

namespace {

TEST(VideoFrameRate, RatesBecomeTheFractionsFilesCarry) {
  struct Case {
    float rate;
    int32_t num, den;
  };
  const Case cases[] = {
      {24.0f, 24, 1},       {25.0f, 25, 1},          {30.0f, 30, 1},      {60.0f, 60, 1},
      {29.97f, 30000, 1001}, {23.976f, 24000, 1001}, {59.94f, 60000, 1001},
      {0.5f, 1, 2},          {12.5f, 25, 2},         {0.1f, 1, 10},       {1000.0f, 1000, 1},
      // Not a broadcast rate: the nearest fraction with a denominator up to 1001.
      {29.5f, 59, 2},
  };
  for (const Case& c : cases) {
    const orvo::VideoFrameRate f = orvo::videoFrameRateFraction(c.rate);
    EXPECT_EQ(f.num, c.num) << c.rate;
    EXPECT_EQ(f.den, c.den) << c.rate;
  }
}

TEST(VideoFrameRate, RatesWithoutAFractionGiveNone) {
  for (float rate : {0.0f, -1.0f, -0.0f, NAN, INFINITY, -INFINITY, 1e-6f, 3e9f})
    EXPECT_EQ(orvo::videoFrameRateFraction(rate).num, 0) << rate;
}

TEST(VideoFrameRate, QualityMapsOntoTheRateFactorScale) {
  // round(51 x (100 - quality) / 100), 51 the coarsest; never 0, the lossless profile players refuse.
  const std::pair<uint32_t, int32_t> cases[] = {{100, 1}, {99, 1}, {98, 1}, {90, 5}, {50, 26}, {20, 41}, {0, 51},
                                                {101, 1}, {4000000000u, 1}};
  for (auto [quality, factor] : cases) EXPECT_EQ(orvo::VideoExporterFFmpeg::rateFactorForQuality(quality), factor) << quality;
}

}  // namespace
