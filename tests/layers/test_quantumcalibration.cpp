// The base-value search of the live compositor's calibration without a GPU: where the error
// lies moves the base values, an unchanged or already tried set ends the search, and the
// comparison helpers' ramp and heat image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "layers/quantumcompositor.h"
#include "layers/quantumtuning.h"
#include "layers/texturecompare.h"

using namespace orvo;

namespace {

TEST(QuantumCalibrationTest, ErrorsInTheTopSegmentMoveTheLastValueUp) {
  QuantumCompositor::KeySet set;
  const uint8_t start[6] = {0, 51, 102, 153, 204, 240};
  set.setBaseValues(start);
  ErrorHistogram histogram;
  histogram.bins[255] = 10.0f;
  histogram.rms = 2.0f;
  histogram.max = 10.0f;
  std::vector<int> last;
  while (set.adjustBaseValues(histogram)) {
    last.push_back(set.baseValues[5]);
    ASSERT_LT(last.size(), 100u);
  }
  // Two levels a step while there is room on both sides, then one, then the end stops it.
  const std::vector<int> want = {242, 244, 246, 248, 250, 252, 254, 255};
  EXPECT_EQ(last, want);
  EXPECT_TRUE(set.converged);
  EXPECT_EQ(set.baseValues[4], 204) << "the other boundaries see no difference";
  EXPECT_EQ(set.triedBaseValues.size(), want.size());
  EXPECT_FLOAT_EQ(set.triedBaseValues.begin()->second, 1.5f * 2.0f + 0.5f * 10.0f);
  const int32_t* published = quantumTuning().baseValues;
  EXPECT_EQ(published[5], 255) << "new values are published as the tuning values";
}

TEST(QuantumCalibrationTest, UnchangedAndRepeatedSetsEndTheSearch) {
  QuantumCompositor::KeySet set;
  ErrorHistogram none;
  none.rms = none.max = 0.0f;
  EXPECT_FALSE(set.adjustBaseValues(none));
  EXPECT_TRUE(set.converged) << "no boundary moves without errors";
  // A move onto a set tried before ends the search as well.
  QuantumCompositor::KeySet again;
  const uint8_t start[6] = {0, 51, 102, 153, 204, 240};
  again.setBaseValues(start);
  ErrorHistogram top;
  top.bins[250] = 10.0f;
  uint64_t next = 0;
  const uint8_t moved[6] = {0, 51, 102, 153, 204, 242};
  for (int i = 0; i < 6; ++i) next |= uint64_t(moved[i]) << (8 * i);
  again.triedBaseValues[next] = 1.0f;
  EXPECT_FALSE(again.adjustBaseValues(top));
  EXPECT_TRUE(again.converged);
  EXPECT_EQ(again.baseValues[5], 240);
}

TEST(QuantumCalibrationTest, NewBaseValuesDropPartsMadeForTheOldOnes) {
  QuantumCompositor::KeySet set;
  set.channel = 2;
  SmartReference<TextureResource> curve(new TextureResource), blue(new TextureResource);
  set.curves[0] = curve;
  set.keysBlue[0] = blue;
  const uint8_t same[6] = {0, 51, 102, 153, 204, 255};
  set.setBaseValues(same);
  EXPECT_TRUE(set.curves[0]) << "unchanged values keep the curves";
  const uint8_t other[6] = {0, 40, 102, 153, 204, 255};
  set.setBaseValues(other);
  EXPECT_FALSE(set.curves[0]);
  EXPECT_FALSE(set.keysBlue[0]);
  set.channel = 1;
  set.curves[0] = curve;
  set.setBaseValues(same);
  EXPECT_TRUE(set.curves[0]) << "the Normal channel's curves are key images of fixed directions";
}

TEST(TextureCompareTest, RampAndHeatImage) {
  uint8_t rgb[3];
  errorRampColor(0, rgb);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  errorRampColor(255, rgb);
  EXPECT_EQ(rgb[0] & rgb[1] & rgb[2], 255);
  errorRampColor(128, rgb);
  EXPECT_GT(rgb[0], 250) << "red at the middle stop";
  EXPECT_LT(rgb[1], 5);
  // Error row 0 (read-back order) lands in the image's last row.
  std::vector<float> errors(6, 0.0f);
  errors[1] = 4.0f;
  ImageHandle heat = errorHeatImage(errors, 3, 2);
  ASSERT_TRUE(hasLevels(heat));
  const uint8_t* texels = heat->level(0, 0).data;
  EXPECT_EQ(texels[(3 * 1 + 1) * 4 + 2], 255) << "the largest error is white";
  EXPECT_EQ(texels[(3 * 0 + 1) * 4 + 2], 0);
  EXPECT_EQ(texels[3], 255);
}

}  // namespace
