// GradientData beyond what kvtool fx shows: the hash's blind spots, the shared texture pairs and
// a stale hash, a handle list that must not run into the next gradient's blocks, and broken
// positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "gpufixture.h"
#include "gui/gradientdata.h"

namespace gradientdata_test {

using orvo::GradientData;

const float kBlack[4] = {0, 0, 0, 1};
const float kWhite[4] = {1, 1, 1, 1};
const float kRed[4] = {1, 0, 0, 1};

TEST(GradientData, HashSeesWeightsButNotABareFraction) {
  GradientData g;
  g.addHandle(0.0f, -1.0f, kBlack, true);
  g.addHandle(1.0f, 0.3f, kRed, false);
  const uint64_t h = g.hash(GradientData::kHashOffsetBasis);
  g.handles[1].weightFraction = 0.9f;
  EXPECT_EQ(g.hash(GradientData::kHashOffsetBasis), h) << "a fraction alone is not hashed";
  g.updateWeights(1, false);
  EXPECT_NE(g.hash(GradientData::kHashOffsetBasis), h) << "the weight that follows it is";
}

TEST(GradientData, SelectionAccessorsOnEmptyAndStaleSelections) {
  GradientData g;
  int index = -1;
  EXPECT_EQ(g.getSelectedColor(index, false), nullptr);
  EXPECT_EQ(g.selectIndex(3), nullptr);
  EXPECT_EQ(g.selected, 0);
  g.addHandle(0.2f, -1.0f, kBlack, false);
  g.addHandle(0.8f, -1.0f, kWhite, false);
  g.selected = 12345;  // no such handle
  EXPECT_EQ(g.getSelectedColor(index, true), nullptr);
  EXPECT_EQ(g.getSelectedColor(index, false), &g.handles[0]);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(g.selectIndex(9), &g.handles[1]) << "clamped to the last handle";
  // copyFrom of itself keeps the handles (with new uids) and the selection on the same place.
  const int32_t oldUid = g.handles[1].uid;
  g.copyFrom(g);
  ASSERT_EQ(g.handleCount(), 2);
  EXPECT_NE(g.handles[1].uid, oldUid);
  EXPECT_EQ(g.selectedIndex(), 1);
}

TEST(GradientData, ReverseMirrorsStopsOnOnePosition) {
  // A hard edge at 0.5 (red ends the left half, blue starts the right): reversed, blue ends the
  // left half and red starts the right, as the mirror image shows it.
  const float blue[4] = {0, 0, 1, 1};
  GradientData g;
  g.addHandle(0.0f, -1.0f, kBlack, false);
  g.addHandle(0.5f, -1.0f, kRed, true);
  g.addHandle(0.5f, -1.0f, blue, false);
  g.addHandle(1.0f, -1.0f, kWhite, false);
  g.reverse();
  ASSERT_EQ(g.handleCount(), 4);
  const float* expected[4] = {kWhite, blue, kRed, kBlack};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(g.handles[i].color[k], expected[i][k]) << "stop " << i;
  std::vector<orvo::GradientHandle> list;
  g.buildSampleList(list);
  double left[4], right[4];
  GradientData::evaluate(0.49, list, left);
  GradientData::evaluate(0.51, list, right);
  EXPECT_GT(left[2], 0.9) << "blue just left of the edge";
  EXPECT_GT(right[0], 0.9) << "red just right of it";
  g.reverse();
  const float* back[4] = {kBlack, kRed, blue, kWhite};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(g.handles[i].color[k], back[i][k]) << "twice, stop " << i;
}

TEST(GradientData, HandleListEndsAtTheNextGradientBlock) {
  // A first gradient that claims three handles but carries two, then a second gradient: the
  // first must not take the second's handle.
  orvo::MemoryWriteStream out(1024, 1024);
  orvo::Serializer writer(&out);
  {
    orvo::Serializer::WriteBlock b("Gradient", writer);
    b.addU32("num", 3);
    b.addU32("selindex", 2);
    ASSERT_TRUE(b.finish());
  }
  for (float p : {0.0f, 0.5f}) {
    orvo::Serializer::WriteBlock b("clrinfo", writer);
    b.addFloat("wvalue", -1.0f);
    const float packed[4] = {p, p, p, p};
    b.addBytes("handle", packed, sizeof(packed));
    ASSERT_TRUE(b.finish());
  }
  GradientData second;
  second.addHandle(0.25f, -1.0f, kRed, true);
  ASSERT_TRUE(second.writeChunk(writer));

  orvo::MemoryReadStream in(out.data(), out.size());
  orvo::Serializer reader(&in);
  GradientData a, b;
  a.selected = -7;
  a.readChunk(reader);
  b.readChunk(reader);
  ASSERT_EQ(a.handleCount(), 2);
  EXPECT_EQ(a.handles[1].position, 0.5f);
  EXPECT_EQ(a.selected, -7) << "selindex 2 matches no handle: the selection stays";
  ASSERT_EQ(b.handleCount(), 1);
  EXPECT_EQ(b.handles[0].position, 0.25f);
  EXPECT_EQ(b.selected, b.handles[0].uid);
}

TEST(GradientData, BrokenPositionsSampleFinitely) {
  GradientData g;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float p : {0.7f, nan, 0.1f, nan, 0.4f}) g.addHandle(p, -1.0f, kRed, false);
  g.distributeEvenly();
  g.handles[2].position = nan;
  GradientData::sortAndUpdateWeights(g.handles, true);
  EXPECT_TRUE(std::isnan(g.handles.back().position)) << "not-a-number sorts last";
  std::vector<uint16_t> texels;
  g.buildTable(true, texels);
  ASSERT_EQ(texels.size(), 512u * 4u);
  EXPECT_EQ(texels[3], 65535);
}

class GradientTextureTest : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    orvo::releaseSharedGradientTextures();
    GpuTest::TearDown();
  }
};

TEST_F(GradientTextureTest, DefaultRampsShareAndAnEditBackRebuilds) {
  GradientData a, b;
  a.resetToDefault();
  a.updateTexture();
  ASSERT_TRUE(a.linearTexture && a.srgbTexture);
  EXPECT_TRUE(a.usesSharedTextures());
  b.resetToDefault();
  b.updateTexture();
  EXPECT_EQ(b.linearTexture, a.linearTexture) << "a second default ramp takes the shared pair";

  // b gets textures of its own, is reset (taking the shared pair again) and then edited back to
  // the handles its own textures were built from: they must be rebuilt, not left shared.
  b.handles[1].color[1] = 0.0f;
  b.updateTexture();
  EXPECT_FALSE(b.usesSharedTextures());
  GradientData saved;
  saved.copyFrom(b);
  b.resetToDefault();
  b.updateTexture();
  EXPECT_TRUE(b.usesSharedTextures());
  b.copyFrom(saved);
  b.updateTexture();
  EXPECT_FALSE(b.usesSharedTextures());

  // A gray black-to-white ramp has textures of its own.
  GradientData gray;
  gray.gray = true;
  gray.resetToDefault();
  gray.updateTexture();
  EXPECT_TRUE(gray.linearTexture && !gray.usesSharedTextures());
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace gradientdata_test
