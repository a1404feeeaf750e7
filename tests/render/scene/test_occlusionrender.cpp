// The occlusion renderer's values: the spiral-turn choice per accumulation sample, the
// low-discrepancy sampler's level and parameters, the derived trace keys, the ray-traced
// settings of the occlusion view, the unproject vectors (checked by projecting their rays
// back to the pixel), and its shaders compiling on the validated device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cpr/mat.h"
#include "gpufixture.h"
#include "render/scene/occlusionrender.h"
#include "render/scenerenderoptions.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"

using namespace orvo;

namespace {

TEST(OcclusionValues, SpiralTurnsBySampleIndex) {
  struct Case {
    int32_t index, turns;
  } cases[] = {{0, 1}, {50, 1}, {99, 27}, {1, 2}, {25, 11}, {100, 1}, {149, 29}};
  for (const Case& c : cases) EXPECT_EQ(spiralTurnsFor(c.index), c.turns) << c.index;
}

TEST(OcclusionValues, LowDiscrepancySamplerLevelAndParams) {
  struct Case {
    uint32_t base, index, count, seed;
    uint32_t level, first;
  } cases[] = {{7, 3, 300, 1, 8, 7}, {7, 256, 16, 1, 4, 256}, {0, 0, 0, 0, 0, 0},
               {0, 0, 1, 0, 0, 0},   {0, 5, 5, 0, 3, 0},      {2, 255, 256, 0, 8, 2}};
  for (const Case& c : cases) {
    const LDSamplerValues v = ldSamplerValues(c.base, c.index, c.count, c.seed);
    EXPECT_EQ(v.level, c.level) << c.count;
    EXPECT_EQ(v.params[0], c.first) << c.index;
    EXPECT_EQ(v.params[1], c.index);
  }
  // The seed's low 8 bits times the golden ratio fraction, passed as the float's bits.
  const LDSamplerValues v = ldSamplerValues(0, 0, 1, 0x103);
  float seed;
  std::memcpy(&seed, &v.params[2], sizeof(seed));
  EXPECT_FLOAT_EQ(seed, 3.0f * 0.618034f);
}

TEST(OcclusionValues, TraceKeysAndRayTracedSettings) {
  const uint8_t key[5] = {0, 1, 0, 1, 1};
  uint8_t first[5], closest[5];
  occlusionTraceKeys(key, first, closest);
  const uint8_t wantFirst[5] = {1, 0, 0, 1, 1}, wantClosest[5] = {0, 0, 0, 1, 1};
  EXPECT_EQ(std::memcmp(first, wantFirst, 5), 0);
  EXPECT_EQ(std::memcmp(closest, wantClosest, 5), 0);

  SceneRenderOptions options;
  options.rtOcclusionStrength = 0.7f;
  options.rtOcclusionUseRayDistance = true;
  options.rtOcclusionRayDistance = 0.0f;
  OcclusionParams p = rayTracedOcclusionParams(options);
  EXPECT_FLOAT_EQ(p.strength, 0.7f);
  EXPECT_FLOAT_EQ(p.rayDistance, 0.001f);
  options.rtOcclusionUseRayDistance = false;
  EXPECT_FLOAT_EQ(rayTracedOcclusionParams(options).rayDistance, 0.0f);
  // The occlusion view takes its own settings whatever the mode says.
  options.viewMode = VIEW_AMBIENT_OCCLUSION;
  options.componentView.occlusionStrength = 0.25f;
  options.componentView.occlusionUseRayDistance = true;
  options.componentView.occlusionRayDistance = 3.0f;
  p = rayTracedOcclusionParams(options);
  EXPECT_FLOAT_EQ(p.strength, 0.25f);
  EXPECT_FLOAT_EQ(p.rayDistance, 3.0f);
}

// A pixel's view-space point rebuilt from the unproject vectors (perspective: (S u.xy + u.zw) z
// with z the negative view depth; orthographic: S u.xy + u.zw) projects back to that pixel,
// rows counted from the top when render targets are stored top row first.
TEST(OcclusionValues, UnprojectRebuildsThePixelsPoint) {
  float perspective[16], ortho[16];
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::push();
  cpr::Mat::perspective(50.0f, 64.0f / 48.0f, 0.1f, 100.0f, 0.0f);
  std::memcpy(perspective, cpr::Mat::getTop(), sizeof(perspective));
  cpr::Mat::ortho(-3, 5, -2, 4, 0.1f, 100.0f, 0.0f);
  std::memcpy(ortho, cpr::Mat::getTop(), sizeof(ortho));
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  for (bool flip : {true, false}) {
    float u[4], o[4];
    occlusionUnproject(perspective, true, flip, u);
    occlusionUnproject(ortho, false, flip, o);
    for (float sx : {0.0f, 0.3f, 1.0f})
      for (float sy : {0.0f, 0.7f, 1.0f}) {
        const float z = -7.0f;
        const float x = (sx * u[0] + u[2]) * z, y = (sy * u[1] + u[3]) * z;
        const float ndcX = (perspective[0] * x + perspective[8] * z) / -z;
        const float ndcY = (perspective[5] * y + perspective[9] * z) / -z;
        EXPECT_NEAR(ndcX, 2.0f * sx - 1.0f, 1e-5) << flip;
        EXPECT_NEAR(ndcY, flip ? 1.0f - 2.0f * sy : 2.0f * sy - 1.0f, 1e-5) << flip;
        EXPECT_NEAR(sx * o[0] + o[2], -3.0f + 8.0f * sx, 1e-5) << flip;
        EXPECT_NEAR(sy * o[1] + o[3], flip ? 4.0f - 6.0f * sy : -2.0f + 6.0f * sy, 1e-5) << flip;
      }
  }
}

class OcclusionShaders : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    cpr::Render::setShader(nullptr);
    releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(OcclusionShaders, ScreenSpaceTracedAndFilterCompile) {
  auto ssao = getShaderResource("data/shader/scene/shadowShrink.vert", "data/shader/scene/occlusion.frag");
  ASSERT_TRUE(ssao);
  EXPECT_TRUE(ssao->waitForShader());
  auto filter = getShaderResource(std::string("data/shader/post/bilateralFilter.comp"));
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->waitForShader());
  // The traced variants build against the trace stand-in include until a backend exists.
  for (const char* define : {"", "OCCLUSION_PREPASS_RTAO", "WITH_OCCLUSION_DISTANCE"}) {
    ShaderDefines defines;
    if (*define) defines.addDefine({define, "", ""});
    auto traced = getShaderResource(std::string("data/shader/scene/occlusionRT.frag"), defines);
    ASSERT_TRUE(traced);
    EXPECT_TRUE(traced->waitForShader()) << define;
  }
}

}  // namespace
