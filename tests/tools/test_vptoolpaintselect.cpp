// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The paint-selection tools' value rules without a device: the drag-to-adjust rule and the
// clamping of typed Feather and Isolation values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/vptoolpaintselect.h"

namespace {

TEST(PaintSelectAdjust, DragDirectionAndLength) {
  struct Case {
    float dx, dy, start, expected;
  };
  // 0..100: 240 units sweep the range. Right and up raise, left and down lower; a drag counts
  // as horizontal while |dx| >= |dy| / 2, and both components add to its length.
  const Case cases[] = {{24, 0, 50, 60},  {0, 24, 50, 40},   {0, 0, 50, 50},   {-24, 0, 50, 40},
                        {0, -24, 50, 60}, {12, 24, 50, 65},  {11, 24, 50, 50 - 3500.0f / 240}, {-12, -24, 50, 35},
                        {480, 0, 50, 100}, {-480, 0, 50, 0}, {0, 1e9f, 50, 0}};
  for (const Case& c : cases) {
    float value = c.start;
    EXPECT_FLOAT_EQ(orvo::adjustValueByDrag(c.dx, c.dy, value, 0.0f, 100.0f), 100.0f);
    EXPECT_NEAR(value, c.expected, 1e-4) << c.dx << ", " << c.dy;
  }
}

TEST(PaintSelectAdjust, TypedValuesAreKeptInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(orvo::clampFeather(600.0), 512);
  EXPECT_EQ(orvo::clampFeather(1e300), 512);
  EXPECT_EQ(orvo::clampFeather(inf), 512);
  EXPECT_EQ(orvo::clampFeather(nan), 0);
  EXPECT_EQ(orvo::clampFeather(-3.0), 0);
  EXPECT_EQ(orvo::clampFeather(8.0), 8);
  EXPECT_EQ(orvo::clampFeather(int32_t(-1)), 0);
  EXPECT_EQ(orvo::clampFeather(int32_t(100000)), 512);
  EXPECT_FLOAT_EQ(orvo::clampIsolation(float(nan)), 0.0f);
  EXPECT_FLOAT_EQ(orvo::clampIsolation(7.0f), 1.0f);
  EXPECT_FLOAT_EQ(orvo::clampIsolation(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(orvo::clampIsolation(0.25f), 0.25f);
  // Isolation starts at one half for every selection tool.
  EXPECT_FLOAT_EQ(orvo::paintSelectIsolation, 0.5f);
}

}  // namespace
