// The fallback hit of a pick whose exact ray just misses the triangle the ID buffer named.
#include <gtest/gtest.h>

#include "viewport/viewportpicking.h"

namespace orvo {
namespace {

constexpr float kA[3] = {0, 0, 0}, kB[3] = {1, 0, 0}, kC[3] = {0, 1, 0};

TEST(ViewportPicking, RefineMovesAMissOntoTheNearestEdgeJustInside) {
  struct Case {
    float origin[3];
    float direction[3];
    float weights[3];  // before the pull inside
    float distance;
  };
  const Case cases[] = {
      // Just below edge a-b at x = 0.25: weights 0.75, 0.25, 0.
      {{0.25f, -0.01f, 2.0f}, {0, 0, -1}, {0.75f, 0.25f, 0.0f}, 2.0f},
      // Past the hypotenuse b-c at its middle.
      {{0.51f, 0.51f, 1.0f}, {0, 0, -1}, {0.0f, 0.5f, 0.5f}, 1.0f},
      // Left of edge c-a at y = 0.8 (c's weight 0.2 ... the edge runs from c to a).
      {{-0.02f, 0.8f, 3.0f}, {0, 0, -1}, {0.2f, 0.0f, 0.8f}, 3.0f},
      // A ray along the plane keeps its origin as the plane point.
      {{0.5f, -0.1f, 0.0f}, {1, 0, 0}, {0.5f, 0.5f, 0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    float weights[3] = {};
    float distance = -1.0f;
    ASSERT_TRUE(refineTriangleHit(kA, kB, kC, c.origin, c.direction, weights, distance));
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(weights[k], c.weights[k] * 0.9999f + 3.3333e-5f, 1e-5f) << k;
      EXPECT_GT(weights[k], 0.0f);
      sum += weights[k];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-4f);
    EXPECT_NEAR(distance, c.distance, 1e-3f);
  }
}

TEST(ViewportPicking, RefineRefusesATriangleOfNoArea) {
  const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1}, c[3] = {2, 2, 2};
  const float origin[3] = {0, 0, 5}, direction[3] = {0, 0, -1};
  float weights[3] = {7, 7, 7};
  float distance = 7.0f;
  EXPECT_FALSE(refineTriangleHit(a, b, c, origin, direction, weights, distance));
  EXPECT_EQ(weights[0], 7.0f);
  EXPECT_EQ(distance, 7.0f);
}

}  // namespace
}  // namespace orvo
