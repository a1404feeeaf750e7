// The upscaler kinds, the DLSS upscaler's viewport ids, its cached size query, what its
// evaluation hands the runtime (watched through a runtime the tests install) and the clean-up
// of its input colour on the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "fakeupscalerruntime.h"
#include "gpufixture.h"
#include "logcapture.h"
#include "renderer/imageupscaler.h"
#include "renderer/imageupscalerdlss.h"
#include "resource/resource.h"

namespace {

using kvtest::FakeUpscalerRuntime;
using kvtest::LogCapture;

// The upscaler's shader lives in the resource cache: released before the device goes.
class ImageUpscalerTest : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    // The shader is unbound and pending work finished first, so that nothing released from the
    // cache is still in use.
    cpr::Render::setShader(nullptr);
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(ImageUpscalerTest, KindsAndTheirNames) {
  orvo::SmartReference<orvo::ImageUpscaler> dlss = orvo::createUpscaler(orvo::UPSCALER_DLSS);
  ASSERT_TRUE(dlss);
  EXPECT_EQ(dlss->kind, 1u);
  EXPECT_NE(dynamic_cast<orvo::ImageUpscalerDLSS*>(dlss.get()), nullptr);
  // An unknown kind gives an empty reference just as "off" does, so callers have to test the
  // result before using it.
  EXPECT_FALSE(orvo::createUpscaler(0));
  EXPECT_FALSE(orvo::createUpscaler(2));
  EXPECT_STREQ(orvo::upscalerKindName(0), "OFF");
  EXPECT_STREQ(orvo::upscalerKindName(1), "DLSS");
  EXPECT_STREQ(orvo::upscalerKindName(7), "UNKNOWN");

  orvo::SmartReference<orvo::ImageUpscaler> base(new orvo::ImageUpscaler());
  const orvo::UpscalerRenderSize size = base->queryOptimalSettings(1920, 1080, 3);
  // The values are unsigned, so one sum of zero stands for four zero sizes.
  EXPECT_EQ(size.renderWidth + size.renderHeight + size.outputWidth + size.outputHeight, 0u);
  EXPECT_EQ(size.sharpness, 0.0f);
}

// Each test runs in a process of its own, so the pool starts at 0 here.
TEST_F(ImageUpscalerTest, ViewportIdsAreUniqueAndTheOldestReturnedIsReused) {
  // Made on the heap so that the test can end its life midway. The reference below is its only
  // owner; once that is cleared the plain pointer must not be used.
  auto* first = new orvo::ImageUpscalerDLSS();
  orvo::SmartReference<orvo::ImageUpscaler> holdFirst(first);
  orvo::ImageUpscalerDLSS second;
  EXPECT_EQ(first->viewportId, 0u);
  EXPECT_EQ(second.viewportId, 1u);
  holdFirst = nullptr;
  orvo::ImageUpscalerDLSS third;
  // The returned id 0 is handed out before a new one is made. The second upscaler still holds 1,
  // so the fourth gets 2.
  EXPECT_EQ(third.viewportId, 0u);
  orvo::ImageUpscalerDLSS fourth;
  EXPECT_EQ(fourth.viewportId, 2u);
}

TEST_F(ImageUpscalerTest, QueryAsksTheRuntimeOnlyWhenSizeOrModeChanges) {
  // Declared before the upscaler and therefore destroyed after it, so the runtime is there for the
  // upscaler's whole life.
  FakeUpscalerRuntime runtime;
  orvo::ImageUpscalerDLSS upscaler;
  const orvo::UpscalerRenderSize size = upscaler.queryOptimalSettings(1920, 1080, 3);
  EXPECT_EQ(size.outputWidth, 1920u);
  EXPECT_EQ(size.outputHeight, 1080u);
  // The output size echoes the request, while the render size and the sharpness are the runtime's
  // answer.
  EXPECT_EQ(size.renderWidth, 1280u);
  EXPECT_EQ(size.renderHeight, 720u);
  EXPECT_EQ(size.sharpness, 0.25f);
  // The same arguments again are answered from the cache, so the runtime has still seen one query.
  upscaler.queryOptimalSettings(1920, 1080, 3);
  ASSERT_EQ(runtime.queried.size(), 1u);
  // This refers into the list of queries, which later queries extend, so all checks through it
  // come before them.
  const streamline::DLSSOptions& asked = runtime.queried[0];
  EXPECT_EQ(asked.mode, 3u);
  EXPECT_EQ(asked.outputWidth, 1920u);
  // The request carries sharpness 0; the 0.25 above came back with the answer.
  EXPECT_EQ(asked.sharpness, 0.0f);
  EXPECT_EQ(asked.factors[0], 1.0f);
  EXPECT_EQ(asked.factors[1], 1.0f);
  EXPECT_EQ(asked.flag, 1);

  upscaler.queryOptimalSettings(1920, 1080, 5);  // another mode
  // Only the width differs from the call before, which is enough to ask again: 1 + 1 + 1 = 3
  // queries.
  upscaler.queryOptimalSettings(1280, 1080, 5);  // another size
  EXPECT_EQ(runtime.queried.size(), 3u);

  // A preset outside 1-5 is mode 0: still asked, and evaluation then does nothing.
  upscaler.queryOptimalSettings(1280, 1080, 6);
  ASSERT_EQ(runtime.queried.size(), 4u);
  EXPECT_EQ(runtime.queried.back().mode, 0u);
  EXPECT_EQ(upscaler.dlssMode, 0u);
  runtime.calls.clear();
  orvo::UpscalerInputs inputs;
  // With mode 0 the evaluation returns without a call to the runtime and does not count a frame,
  // so the index stays 0.
  upscaler.evaluate(inputs);
  EXPECT_TRUE(runtime.calls.empty());
  EXPECT_EQ(upscaler.frameIndex, 0u);
}

TEST_F(ImageUpscalerTest, RefusedQueryIsLoggedAndAnswersZeros) {
  FakeUpscalerRuntime runtime;
  runtime.answerSettings = false;
  orvo::ImageUpscalerDLSS upscaler;
  LogCapture log;
  const orvo::UpscalerRenderSize size = upscaler.queryOptimalSettings(800, 600, 1);
  // Even when refused, the output size is the requested one. The zero render size is what marks
  // the missing answer.
  EXPECT_EQ(size.outputWidth, 800u);
  EXPECT_EQ(size.renderWidth, 0u);
  EXPECT_EQ(size.renderHeight, 0u);
  EXPECT_EQ(log.lines(orvo::LOG_ERROR),
            std::vector<std::string>{
                "Failed call to slGetFeatureSettings in orvo::ImageUpscalerDLSS::queryOptimalSettings"});
}

// Each matrix has its own range of a hundred, so a value names both its matrix and its element:
// 208 is element 8 of clipToPrevClip. No texture is set here; a test that needs one adds it.
orvo::UpscalerInputs sampleInputs() {
  orvo::UpscalerInputs inputs;
  for (int i = 0; i < 16; ++i) {
    inputs.projection[i] = float(i);
    inputs.inverseProjection[i] = float(100 + i);
    inputs.clipToPrevClip[i] = float(200 + i);
    inputs.prevClipToClip[i] = float(300 + i);
  }
  inputs.jitterOffset[0] = 0.01f;
  inputs.jitterOffset[1] = -0.02f;
  inputs.motionVectorScale[0] = 1.0f / 1280;
  inputs.motionVectorScale[1] = 1.0f / 720;
  inputs.cameraPosition[2] = 5.0f;
  inputs.cameraUp[1] = 1.0f;
  inputs.cameraRight[0] = 1.0f;
  inputs.cameraForward[2] = -1.0f;
  inputs.nearDistance = 0.1f;
  inputs.farDistance = INFINITY;
  inputs.verticalFov = 0.8f;
  inputs.aspect = 16.0f / 9.0f;
  return inputs;
}

TEST_F(ImageUpscalerTest, EvaluationHandsConstantsThenTagsThenEvaluates) {
  FakeUpscalerRuntime runtime;
  orvo::ImageUpscalerDLSS upscaler;
  // Evaluation takes the mode, output size and sharpness from this query, as the inputs carry none
  // of them; it has to come first.
  upscaler.queryOptimalSettings(1920, 1080, 2);
  runtime.calls.clear();
  orvo::UpscalerInputs inputs = sampleInputs();
  upscaler.evaluate(inputs);
  upscaler.evaluate(inputs);
  // The number after the constants and the evaluation is the frame index, which moves from 0 to 1
  // although the inputs are the same. The tags have to be in place before the evaluation that uses
  // them.
  const std::vector<std::string> calls = {
      "setConstants 0", "setFeatureConstants 0", "setTag 3", "setTag 4", "setTag 1", "setTag 0",
      "evaluateFeature 0 " + std::to_string(upscaler.viewportId),
      "setConstants 1", "setFeatureConstants 1", "setTag 3", "setTag 4", "setTag 1", "setTag 0",
      "evaluateFeature 1 " + std::to_string(upscaler.viewportId)};
  EXPECT_EQ(runtime.calls, calls);
  EXPECT_EQ(upscaler.frameIndex, 2u);

  // Matrices go in row by row; the third matrix field stays "not given".
  const streamline::Constants& c = runtime.constants;
  // The inputs are stored column by column, so handing them over by rows transposes them: place 1
  // (row 0, column 1) takes input element 4, and place 4 takes element 1, here 101. Place 15 is on
  // the diagonal and keeps its element.
  EXPECT_EQ(c.matrices[0][1], 4.0f);
  EXPECT_EQ(c.matrices[1][4], 101.0f);
  EXPECT_EQ(c.matrices[2][0], streamline::kInvalidFloat);
  EXPECT_EQ(c.matrices[3][2], 208.0f);
  EXPECT_EQ(c.matrices[4][15], 315.0f);
  EXPECT_EQ(c.jitterOffset[1], -0.02f);
  EXPECT_EQ(c.reserved[0], 0.0f);
  EXPECT_EQ(c.cameraPosition[2], 5.0f);
  EXPECT_EQ(c.cameraForward[2], -1.0f);
  EXPECT_EQ(c.cameraNear, 0.1f);
  EXPECT_EQ(c.cameraAspect, 16.0f / 9.0f);
  EXPECT_EQ(c.reset, 0u);
  EXPECT_EQ(c.flags[0] + c.flags[1] + c.flags[2], 0);
  EXPECT_EQ(c.flags[3], 1);
  EXPECT_EQ(c.last, 0);
  EXPECT_EQ(runtime.featureConstants.mode, 2u);
  EXPECT_EQ(runtime.featureConstants.outputHeight, 1080u);
  EXPECT_EQ(runtime.featureConstants.sharpness, 0.25f);

  // Input and output colour at their sizes; motion vectors and depth read as shader resources.
  ASSERT_EQ(runtime.tags.size(), 8u);
  // Each row is the state, width, height and the sum of left and top. The eight tags are four per
  // evaluation, and the loop checks those of the first.
  const uint32_t expected[4][4] = {{0, 1280, 720, 0}, {0, 1920, 1080, 0}, {192, 1, 1, 0}, {192, 1280, 720, 0}};
  for (int i = 0; i < 4; ++i) {
    const FakeUpscalerRuntime::Tag& tag = runtime.tags[i];
    EXPECT_EQ(tag.resource.state, expected[i][0]) << i;
    EXPECT_EQ(tag.extent.width, expected[i][1]) << i;
    EXPECT_EQ(tag.extent.height, expected[i][2]) << i;
    EXPECT_EQ(tag.extent.left + tag.extent.top, expected[i][3]) << i;
    EXPECT_EQ(tag.viewportId, upscaler.viewportId) << i;
  }
}

TEST_F(ImageUpscalerTest, RefusedCallsAreLoggedAndTheFrameGoesOn) {
  FakeUpscalerRuntime runtime;
  runtime.acceptConstants = false;
  runtime.acceptEvaluate = false;
  // Counted from 0, so the third tag is refused. The fourth is then not handed over, and a single
  // error covers the tagging.
  runtime.refuseTag = 2;
  orvo::ImageUpscalerDLSS upscaler;
  upscaler.queryOptimalSettings(640, 480, 4);
  runtime.calls.clear();
  LogCapture log;
  orvo::UpscalerInputs inputs = sampleInputs();
  upscaler.evaluate(inputs);
  // The evaluation is still attempted after refused constants and an incomplete set of tags.
  EXPECT_EQ(runtime.calls, (std::vector<std::string>{"setConstants 0", "setFeatureConstants 0", "setTag 3",
                                                    "setTag 4", "evaluateFeature 0 " +
                                                                    std::to_string(upscaler.viewportId)}));
  EXPECT_EQ(log.lines(orvo::LOG_ERROR),
            (std::vector<std::string>{"Failed call to slSetConstants in orvo::ImageUpscalerDLSS::evaluate",
                                      "Failed call to slSetFeatureConstants in orvo::ImageUpscalerDLSS::evaluate",
                                      "Failed to set required resource for DLSS", "Failed to evaluate DLSS"}));
  // A failed frame counts too, so the next evaluation gets a new index.
  EXPECT_EQ(upscaler.frameIndex, 1u);
}

}  // namespace

namespace {

// The input colour is cleaned in place before the runtime sees it: what is not finite or
// negative becomes 0, the rest is kept.
TEST_F(ImageUpscalerTest, PreprocessCleansTheInputColourInPlace) {
  FakeUpscalerRuntime runtime;
  orvo::ImageUpscalerDLSS upscaler;
  upscaler.queryOptimalSettings(24, 18, 3);
  // The group count has to be rounded up: 20 x 12 needs 2 x 1 groups, while rounding down gives 1
  // x 0 and would clean nothing.
  constexpr uint32_t kWidth = 20, kHeight = 12;  // not a multiple of the 16 x 16 groups
  std::vector<float> texels(kWidth * kHeight * 4);
  // Multiples of 0.25 from 0 to 1.5 are exact in a float, so kept values can be compared for
  // equality.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = float(i % 7) * 0.25f;
  texels[5] = NAN;
  texels[42] = -3.0f;
  // This is the red value of the last texel, column 19 of row 11, which only the partly filled
  // second group reaches.
  texels[4 * (kWidth * kHeight - 1)] = INFINITY;
  cpr::TextureDesc desc;
  desc.width = kWidth;
  desc.height = kHeight;
  desc.format = cpr::RGBA_FLOAT32;
  // The texture is read back as a render target and written in place by the clean-up, so it needs
  // both uses.
  desc.renderTarget = 1;
  desc.loadStore = 1;
  cpr::Texture color;
  ASSERT_TRUE(color.createWithData(desc, texels.data()));
  orvo::UpscalerInputs inputs = sampleInputs();
  inputs.color = &color;
  upscaler.evaluate(inputs);

  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&color, nullptr));
  cpr::Render::setOutput(&output);
  std::vector<float> read(texels.size());
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(read.data(), {0, 0, int32_t(kWidth), int32_t(kHeight)}, 0));
  // The output is a local object, so it is unbound before it goes out of scope.
  cpr::Render::setOutput(nullptr);
  // Read back bottom row first; the texels were given top row first.
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth * 4; ++x) {
      const float given = texels[y * kWidth * 4 + x];
      // The finite test has to come first: std::max(NAN, 0.0f) returns its first argument when the
      // comparison fails, so NaN would pass through, and so would positive infinity.
      const float cleaned = std::isfinite(given) ? std::max(given, 0.0f) : 0.0f;
      // Row 0 as given is compared with row 11 as read. All four channels are checked, alpha
      // included.
      ASSERT_EQ(read[(kHeight - 1 - y) * kWidth * 4 + x], cleaned) << "row " << y << " value " << x;
    }
  }
}

}  // namespace
