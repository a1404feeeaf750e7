// The flooder's triangle record: a triangle without a pixel mask is not filled.
#include <gtest/gtest.h>

#include "image/floodtriangle.h"

using namespace orvo;

TEST(FloodTriangle, HasPixelMaskOnlyOnceOneIsSet) {
  FloodTriangle triangle;
  EXPECT_FALSE(triangle.hasPixelMask());
  ImageDesc desc;
  desc.width = 3;
  desc.height = 2;
  desc.format = cpr::R8;
  triangle.pixelMask = createImage(desc);
  ASSERT_TRUE(triangle.pixelMask);
  EXPECT_TRUE(triangle.hasPixelMask());
}
