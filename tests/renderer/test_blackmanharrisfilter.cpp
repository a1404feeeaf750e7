// The jitter filter's constant table and its inverse lookup, against the closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/blackmanharrisfilter.h"

namespace {

// The closed form with the library's sine, in double: the compile-time sine must agree.
double referenceCdf(double p_x, double p_w) {
  return (p_w * 6.76228360255877 + p_x * 13.52456720511754 + p_w * 2.9297406448356 * std::sin(6.283185307179586 * p_x / p_w) +
          p_w * 0.423839138911557 * std::sin(12.566370614359172 * p_x / p_w) +
          p_w * 0.02335978448943 * std::sin(18.84955592153876 * p_x / p_w)) /
         (p_w * 13.52456720511754);
}

}  // namespace

TEST(BlackmanHarrisFilterTest, TableIsTheClosedFormRoundedToFloat) {
  for (size_t i = 0; i < orvo::kBlackmanHarrisCdfSize; ++i) {
    const double x = float(3.0 * (double(i) / 2048.0 - 0.5));
    EXPECT_NEAR(orvo::kBlackmanHarrisCdfTable[i], referenceCdf(x, 3.0), 2e-7) << i;
  }
  // Other widths: the same shape scaled.
  EXPECT_FLOAT_EQ(orvo::blackmanHarrisCdf(-0.5f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(orvo::blackmanHarrisCdf(0.0f, 7.0f), 0.5f);
  EXPECT_FLOAT_EQ(orvo::blackmanHarrisCdf(1.0f, 2.0f), 1.0f);
  EXPECT_NEAR(orvo::blackmanHarrisCdf(0.25f, 2.0f), referenceCdf(0.25, 2.0), 1e-7);
}

TEST(BlackmanHarrisFilterTest, OffsetsInterpolateTheInverseAndStayInTheWindow) {
  const struct {
    float u, offset, tolerance;
  } cases[] = {{0.0f, -1.5f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.25f, -0.28821f, 1e-4f}, {0.75f, 0.28821f, 1e-4f}};
  for (const auto& c : cases) EXPECT_NEAR(orvo::sampleBlackmanHarrisOffset(c.u), c.offset, c.tolerance) << c.u;
  // Just below 1 the offset lies within the last interval (3/2048 pixels) of the right edge.
  EXPECT_NEAR(orvo::sampleBlackmanHarrisOffset(0.99999994f), 1.5f, 3.0f / 2048.0f);

  // Inside one table interval the offset is linear in u between the interval's ends.
  const float lo = orvo::kBlackmanHarrisCdfTable[700], hi = orvo::kBlackmanHarrisCdfTable[701];
  const float start = (float(700) / 2048.0f - 0.5f) * 3.0f, step = 3.0f / 2048.0f;
  for (const float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
    const float u = lo + t * (hi - lo);
    EXPECT_NEAR(orvo::sampleBlackmanHarrisOffset(u), start + t * step, 1e-5f) << t;
  }

  // Outside the defined range the lookup clamps to the window's edges; it never reads past the
  // table (NaN counts as the lowest value).
  EXPECT_EQ(orvo::sampleBlackmanHarrisOffset(-0.5f), -1.5f);
  EXPECT_EQ(orvo::sampleBlackmanHarrisOffset(1.0f), 1.5f);
  EXPECT_EQ(orvo::sampleBlackmanHarrisOffset(INFINITY), 1.5f);
  EXPECT_EQ(orvo::sampleBlackmanHarrisOffset(NAN), -1.5f);
}
