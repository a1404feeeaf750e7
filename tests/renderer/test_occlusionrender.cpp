// The occlusion renderer's values: the spiral-turn choice per accumulation sample, the
// low-discrepancy sampler's level and parameters, the derived trace keys, the ray-traced
// settings of the occlusion view, the unproject vectors (checked by projecting their rays
// back to the pixel), and its shaders compiling on the validated device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cpr/mat.h"
#include "cpr/output.h"
#include "gpufixture.h"
#include "image/pixelformats.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "renderer/occlusionrender.h"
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

// Screen-space occlusion of a synthetic prepass: a camera 1 unit above a floor looking along
// -z at a wall 3 units away (their inside corner across the frame), or at the floor alone.
class OcclusionOfCorner : public OcclusionShaders {
 protected:
  static constexpr uint32_t kSize = 96;
  static constexpr float kTan = 0.46630766f;  // tan(25 degrees): a 50 degree field of view

  void SetUp() override {
    OcclusionShaders::SetUp();
    float identity[16];
    cpr::Mat::identity(identity);
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pushMatrix(identity);
    }
    cpr::Mat::setMode(cpr::Mat::PROJECTION);
    cpr::Mat::perspectiveInfinite(50.0f, 1.0f, 0.1f, 0.0f);
    cpr::Mat::setMode(cpr::Mat::MODEL);
    options.width = options.height = kSize;
    options.occlusionMode = 1;
    options.occlusionSize = 0.1f;
    ASSERT_TRUE(backing.allocate(kSize, kSize, FrameBackingDesc()));
  }
  void TearDown() override {
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
    readOutput.destroy();
    OcclusionShaders::TearDown();
  }

  static float ndc(uint32_t p_i) { return (float(p_i) + 0.5f) / float(kSize) * 2.0f - 1.0f; }
  // The view ray's y for a pixel row (row 0 at the top).
  static float rayY(uint32_t p_row) { return -ndc(p_row) * kTan; }

  // Writes the prepass distance and octahedral normal of the floor (y = -1 in view space) and,
  // with p_wall, the wall (z = -3) wherever it is nearer.
  void writePrepass(bool p_wall) {
    std::vector<float> distances(kSize * kSize, 0.0f);
    std::vector<uint16_t> normals(kSize * kSize * 4, 0);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const float ray[3] = {ndc(x) * kTan, rayY(y), -1.0f};
        float t = 1e30f, encoded[2] = {0, 0};
        if (ray[1] < 0.0f) {  // the floor, normal +y: octahedral (0, 1)
          t = -1.0f / ray[1];
          encoded[1] = 1.0f;
        }
        if (p_wall && 3.0f < t) {  // the wall, normal +z: octahedral (0, 0)
          t = 3.0f;
          encoded[1] = 0.0f;
        }
        if (t > 1e29f) continue;
        const size_t i = y * kSize + x;
        distances[i] = t * std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + 1.0f);
        normals[i * 4 + 0] = floatToHalf(encoded[0]);
        normals[i * 4 + 1] = floatToHalf(encoded[1]);
        normals[i * 4 + 3] = floatToHalf(1.0f);
      }
    upload(backing.prepassDepth, distances.data());
    upload(backing.prepassNormal, normals.data());
  }

  static void upload(cpr::Texture& r_target, const void* p_texels) {
    cpr::TextureDesc desc = r_target.getDesc();
    desc.renderTarget = 0;
    cpr::Texture source;
    ASSERT_TRUE(source.createWithData(desc, p_texels));
    ASSERT_TRUE(r_target.copyFrom(source));
  }

  // The AO buffer after one screen-space pass, by row (row 0 at the top) and column.
  std::vector<float> occlusion() {
    OcclusionRender renderer;
    SceneRenderContext context(options);
    context.frameBacking = &backing;
    renderer.renderScreenSpace(options, context);
    cpr::OutputDesc desc;
    desc.render[0].texture = &backing.ao;
    EXPECT_TRUE(readOutput.create(desc));
    cpr::Render::setOutput(&readOutput);
    std::vector<uint8_t> rows(kSize * kSize);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(rows.data(), cpr::Rect{0, 0, int32_t(kSize), int32_t(kSize)}, 0));
    cpr::Render::setOutput(nullptr);
    std::vector<float> out(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y)  // rows arrive bottom-up
      for (uint32_t x = 0; x < kSize; ++x) out[y * kSize + x] = rows[(kSize - 1 - y) * kSize + x] / 255.0f;
    return out;
  }

  SceneRenderOptions options;
  FrameBacking backing;
  cpr::Output readOutput;
};

TEST_F(OcclusionOfCorner, DarkerAlongTheCornerOpenFloorUnoccluded) {
  writePrepass(true);
  const std::vector<float> corner = occlusion();
  // The corner's row: where the floor's distance along z reaches the wall (ray y = -1/3).
  uint32_t edge = 0;
  while (edge + 1 < kSize && rayY(edge + 1) > -1.0f / 3.0f) ++edge;
  float nearEdge = 0.0f, wallTop = 0.0f;
  for (uint32_t x = 24; x < 72; ++x) {
    nearEdge += (corner[(edge - 1) * kSize + x] + corner[(edge + 2) * kSize + x]) / 2.0f;
    wallTop += corner[4 * kSize + x];
  }
  EXPECT_LT(nearEdge / wallTop, 0.9f) << nearEdge / 48 << " " << wallTop / 48;
  EXPECT_GT(wallTop / 48.0f, 0.97f);

  writePrepass(false);
  const std::vector<float> open = occlusion();
  for (uint32_t y = kSize / 2 + 2; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) ASSERT_GE(open[y * kSize + x], 0.97f) << x << "," << y;
  // Nothing drawn (the sky rows) stays open.
  for (uint32_t x = 0; x < kSize; ++x) ASSERT_EQ(open[x], 1.0f);
}

}  // namespace
