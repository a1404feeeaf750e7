// The colour sampler without a desktop: its request rules, the temporary tool it sets in the
// scene's tool slot, the slots a screen sample leaves without screenshots, and the loupe's label
// table by label count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/screenshot.h"
#include "recordingtool.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/vptool.h"
#include "viewport/colorsampler.h"
#include "viewport/colorsampleroverlay.h"
#include "viewport/viewportlink.h"

namespace {

using orvo::ColorSampler;
using orvo::ColorSampleRequest;
using orvo::SmartReference;

class ColorSamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = new orvo::Scene(true);
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
    ColorSampler::install(&sampler);
  }
  void TearDown() override {
    sampler.stopIfActive();
    ColorSampler::install(nullptr);
    orvo::viewportLink() = orvo::ViewportLink();
    scene.release();
  }
  SmartReference<orvo::Scene> scene;
  ColorSampler sampler;
};

TEST_F(ColorSamplerTest, SampleChannelKeepsTheRequestConsistent) {
  ColorSampleRequest request;
  request.targetChannel = 3;
  ASSERT_TRUE(sampler.spawnActive(request));
  sampler.setSampleChannel(5);
  EXPECT_EQ(sampler.request.sampleChannel, 5);
  EXPECT_TRUE(sampler.request.channelsDiffer);
  EXPECT_EQ(sampler.request.channelMask, (1u << 3) | (1u << 5));
  sampler.setSampleChannel(3);
  EXPECT_FALSE(sampler.request.channelsDiffer);
  EXPECT_EQ(sampler.request.channelMask, 1u << 3);
  // -1 is Albedo; a channel past the 24 slots is taken as Albedo too, never indexed.
  sampler.setSampleChannel(-1);
  EXPECT_EQ(sampler.request.sampleChannel, 2);
  sampler.setSampleChannel(24);
  EXPECT_EQ(sampler.request.sampleChannel, 2);
  EXPECT_EQ(sampler.request.channelMask, (1u << 3) | (1u << 2));
}

TEST_F(ColorSamplerTest, RunsUnderAnEmptyTemporaryToolAndRefusesWhenOneRuns) {
  std::vector<std::string> journal;
  SmartReference<vptest::RecordingTool> tool(new vptest::RecordingTool(journal, "main", orvo::fourCC("TCS1")));
  scene->toolSlot.current = tool;
  ASSERT_TRUE(sampler.spawnActive(ColorSampleRequest()));
  EXPECT_TRUE(scene->toolSlot.temporaryRunning());
  EXPECT_FALSE(scene->toolSlot.currentTool());
  EXPECT_TRUE(sampler.stopColorSampler());
  EXPECT_FALSE(scene->toolSlot.temporaryRunning());
  EXPECT_EQ(scene->toolSlot.currentTool().get(), tool.get());
  // Another temporary tool runs: the start is refused and nothing changes.
  ASSERT_TRUE(scene->toolSlot.pushTemporaryTool(SmartReference<orvo::VPTool>()));
  EXPECT_FALSE(sampler.spawnActive(ColorSampleRequest()));
  EXPECT_FALSE(sampler.waitingForInput());
  EXPECT_EQ(orvo::getOverlay(), nullptr);
  EXPECT_TRUE(scene->toolSlot.popTemporaryTool());
  scene->toolSlot.current.reset();
}

TEST_F(ColorSamplerTest, ScreenSampleWithoutScreenshotsIsOpaqueBlackInTheSampleChannel) {
  ColorSampleRequest request;
  request.sampleMode = 2;
  request.sampleChannel = 7;
  ASSERT_TRUE(sampler.spawnActive(request));
  ASSERT_TRUE(sampler.refreshSamplerScreenPosition());
  for (int c = 0; c < orvo::kColorSampleChannels; ++c) EXPECT_EQ(sampler.slots[c].valid != 0, c == 7) << c;
  const float* colour = sampler.slots[7].colour;
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(colour[3], 1.0f);
  EXPECT_TRUE(sampler.slots[7].srgbEncoded);
  EXPECT_EQ(orvo::getOverlay()->sampleCount, 1);
  // The run's slots stay after it stops; a refresh then is refused.
  EXPECT_TRUE(sampler.stopColorSampler());
  EXPECT_FALSE(sampler.refreshSamplerScreenPosition());
  EXPECT_TRUE(sampler.slots[7].valid);
}

TEST(ColorSamplerLoupe, LabelsShortenWithTheirCount) {
  struct Case {
    int channel, count;
    const char* label;
  };
  const Case cases[] = {{7, 1, "Ambient Occlusion"}, {7, 4, "Ambient Occlusion"}, {7, 5, "Am Oc"}, {7, 8, "Am Oc"},
                        {7, 9, "AO"},  {11, 2, "Albedo(Metal)"}, {3, 5, "Spec"}, {3, 9, "SP"}, {24, 1, "NA"},
                        {-3, 9, "NA"}};
  for (const Case& c : cases) EXPECT_STREQ(orvo::loupeLabel(c.channel, c.count), c.label) << c.channel << " " << c.count;
}

}  // namespace
