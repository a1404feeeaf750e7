// The sky's yaw for the dome light's rotate-YZX: the first axis of the orientation turned
// about the vertical axis, in (0, 2 pi] (no turn counts as a full one).
#include <gtest/gtest.h>

#include "export/usdskyexport.h"

using namespace orvo;

TEST(UsdSkyExport, YawOfTheOrientationsFirstAxis) {
  struct Case { float x, z; float degrees; };
  const Case cases[] = {{0, -1, 90}, {0, 1, 270}, {1, 0, 360}, {-1, 0, 180}};
  for (const Case& c : cases) {
    const float m[16] = {c.x, 0, c.z, 0, 0, 1, 0, 0, -c.z, 0, c.x, 0, 0, 0, 0, 1};
    EXPECT_NEAR(skyYawAngle(m) * 57.295776f, c.degrees, 1e-3) << "axis " << c.x << ", " << c.z;
  }
}
