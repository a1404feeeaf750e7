// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Frames of the scene renderer on the validated device, with an empty scene: the clear of
// each kind of view, the frame backing that cannot be made, and the accumulation's samples,
// jitter and random stream; the jitter's radical inverses and filter on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/log.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "image/image.h"
#include "image/imageops.h"
#include "renderer/scenerender.h"
#include "render/scenerenderoptions.h"
#include "resourcetestutil.h"
#include "scene/scene.h"

namespace {

using orvo::SceneRender;
using orvo::SmartReference;

class SceneFrameTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::releaseAllResources();
    scene = new orvo::Scene(false);
    renderer = new SceneRender(0);
    options.width = options.height = 16;
  }
  void TearDown() override {
    renderer = nullptr;
    scene = nullptr;
    cpr::Render::setShader(nullptr);
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }

  // The main colour's centre texel as RGBA floats.
  std::vector<float> centre() {
    orvo::FrameBacking& backing = renderer->frameBacking;
    const cpr::TextureDesc& desc = backing.mainColor.getDesc();
    orvo::ImageDesc imageDesc;
    imageDesc.width = desc.width;
    imageDesc.height = desc.height;
    imageDesc.format = desc.format;
    orvo::ImageHandle raw = orvo::createImage(imageDesc);
    cpr::Render::setOutput(&backing.mainOutput);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(raw->level(0, 0).data,
                                                cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0));
    cpr::Render::setOutput(nullptr);
    orvo::ImageHandle color = orvo::convertImageFormat(raw, cpr::RGBA_FLOAT32);
    const float* texel = reinterpret_cast<const float*>(color->level(0, 0).data) +
                         4 * (size_t(desc.height / 2) * desc.width + desc.width / 2);
    return {texel[0], texel[1], texel[2], texel[3]};
  }

  SmartReference<orvo::Scene> scene;
  SmartReference<SceneRender> renderer;
  orvo::SceneRenderOptions options;
};

TEST_F(SceneFrameTest, EachKindOfViewClearsToItsColour) {
  struct Case {
    uint32_t viewMode;
    bool drawBackground;
    float rgb[3];
  };
  const float* bg = options.backgroundColor;
  const Case cases[] = {
      {orvo::VIEW_AMBIENT_OCCLUSION, true, {1, 1, 1}},  // the occlusion view starts unoccluded
      {orvo::VIEW_ALPHA_MASK, true, {0, 0, 0}},         // component views: black
      {orvo::VIEW_WIREFRAME, true, {0, 0, 0}},
      {orvo::VIEW_FULL_QUALITY, false, {bg[0], bg[1], bg[2]}},  // shaded views: the background colour
      {orvo::VIEW_LIGHTING_DIRECT, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    options.viewMode = c.viewMode;
    options.drawBackground = c.drawBackground;
    renderer->renderFrame(options, *scene);
    ASSERT_EQ(renderer->failureFlags, 0);
    const std::vector<float> texel = centre();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(texel[i], c.rgb[i], 0.01f) << "view mode " << c.viewMode << " channel " << i;
  }
}

TEST_F(SceneFrameTest, BackingThatCannotBeMadeSkipsFramesUntilItCan) {
  const char* message = "out of memory when trying to allocate frame backing";
  const uint32_t mark = orvo::logEntryCount();
  options.width = 17000;  // beyond any device's texture size
  for (int frame = 0; frame < 3; ++frame) renderer->renderFrame(options, *scene);
  EXPECT_EQ(renderer->failureFlags, orvo::SCENE_RENDER_FAILED_FRAME_BACKING);
  EXPECT_FALSE(renderer->frameBacking.mainOutput.valid());
  EXPECT_EQ(renderer->sampleIndex, 0);
  size_t logged = 0;
  for (const std::string& line : kvtest::logLinesSince(mark)) logged += line.find(message) != std::string::npos;
  EXPECT_EQ(logged, 1u) << "one failed allocation, one message";

  // Another renderer going away makes it try again (and fail again, logged again).
  SmartReference<SceneRender> other(new SceneRender(0));
  other = nullptr;
  EXPECT_TRUE(renderer->forceReallocate);
  renderer->renderFrame(options, *scene);
  logged = 0;
  for (const std::string& line : kvtest::logLinesSince(mark)) logged += line.find(message) != std::string::npos;
  EXPECT_EQ(logged, 2u);

  options.width = 16;
  renderer->renderFrame(options, *scene);
  EXPECT_EQ(renderer->failureFlags, 0);
  EXPECT_TRUE(renderer->frameBacking.mainOutput.valid());
  EXPECT_EQ(renderer->sampleIndex, 1);
}

TEST_F(SceneFrameTest, AccumulationAdvancesTheJitterAndRestartsWhenTheSceneChanges) {
  options.accumulationCount = 2;
  options.randomSeed = 7877;
  renderer->randomState = 5;
  renderer->renderFrame(options, *scene);
  // Sample 0: no jitter; the stream restarts from the seed and gives one value.
  EXPECT_EQ(renderer->sampleIndex, 1);
  EXPECT_EQ(renderer->jitter[0], 0.0f);
  EXPECT_EQ(renderer->jitter[1], 0.0f);
  const uint32_t afterFirst = renderer->randomState;
  SmartReference<SceneRender> twin(new SceneRender(0));
  twin->randomState = 7877;
  twin->nextRandom();
  EXPECT_EQ(afterFirst, twin->randomState);

  renderer->renderFrame(options, *scene);  // sample 1: (filter(1/2), filter(1/3))
  EXPECT_EQ(renderer->sampleIndex, 2);
  EXPECT_NEAR(renderer->jitter[0], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(renderer->jitter[1], orvo::sceneJitterFilter(0.33333334f));
  EXPECT_LT(renderer->jitter[1], 0.0f);

  renderer->renderFrame(options, *scene);  // sample 2 of 2: complete, no jitter
  EXPECT_EQ(renderer->jitter[0], 0.0f);
  EXPECT_EQ(renderer->jitter[1], 0.0f);

  ++scene->generation;  // the scene changed: a new accumulation from the seed
  renderer->renderFrame(options, *scene);
  EXPECT_EQ(renderer->sampleIndex, 1);
  EXPECT_EQ(renderer->randomState, afterFirst);

  // Without accumulation the index restarts (the context's accumulate flag changed) and stays.
  options.accumulationCount = 1;
  for (int frame = 0; frame < 3; ++frame) renderer->renderFrame(options, *scene);
  EXPECT_EQ(renderer->sampleIndex, 0);
  EXPECT_EQ(renderer->jitter[1], 0.0f);
}

TEST(SceneJitterTest, RadicalInversesAndTheWindowFilter) {
  const struct {
    uint32_t index;
    float base2, base3;
  } cases[] = {{0, 0.0f, 0.0f}, {1, 0.5f, 1.0f / 3}, {2, 0.25f, 2.0f / 3}, {3, 0.75f, 1.0f / 9}, {5, 0.625f, 7.0f / 9},
               {6, 0.375f, 2.0f / 9}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(orvo::radicalInverse2(c.index), c.base2) << c.index;
    EXPECT_NEAR(orvo::radicalInverse3(c.index), c.base3, 1e-6f) << c.index;
  }
  // The window is symmetric about the pixel centre and spans three pixels.
  EXPECT_NEAR(orvo::sceneJitterFilter(0.5f), 0.0f, 1e-6f);
  EXPECT_NEAR(orvo::sceneJitterFilter(0.0f), -1.5f, 1e-6f);
  float previous = -2.0f;
  for (int i = 1; i < 100; ++i) {
    const float u = float(i) / 100.0f;
    const float offset = orvo::sceneJitterFilter(u);
    EXPECT_NEAR(offset, -orvo::sceneJitterFilter(1.0f - u), 1e-3f) << u;
    EXPECT_GT(offset, previous) << u;
    EXPECT_LT(std::fabs(offset), 1.5f);
    previous = offset;
  }
  // Most of the window's weight lies within half a pixel of the centre.
  EXPECT_LT(std::fabs(orvo::sceneJitterFilter(0.75f)), 0.5f);
}

}  // namespace
