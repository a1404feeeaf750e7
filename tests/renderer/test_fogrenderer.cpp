// The fog pass's values: the scene sphere of "uCylinder" (zero, never NaN, without meshes),
// "uInvRadius" by brightness and length unit, the dither offset, the shader chosen per light
// (unshadowed past the 32 shadow layers and with ray tracing), the band-scaled sky light; and
// the fog shader's seven variants compiling on the validated device.
#include <gtest/gtest.h>

#include <cmath>

#include "cpr/mat.h"
#include "gpufixture.h"
#include "image/pixelformats.h"
#include "image/sphericalharmonics.h"
#include "render/framebacking.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "renderer/fogrenderer.h"
#include "renderer/shadowrender.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "resource/skyboxresource.h"
#include "scene/fog.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"

using namespace orvo;

namespace {

TEST(FogValues, SceneSphereOfTheMeshBoxes) {
  float cylinder[4] = {7, 7, 7, 7};
  fogCylinder({}, cylinder);
  for (float v : cylinder) EXPECT_EQ(v, 0.0f);
  MeshDrawRecord a, b;
  a.worldBounds = {{-1, 0, 0}, {1, 2, 2}};
  b.worldBounds = {{2, -2, 0}, {3, 0, 1}};
  SubMeshDrawItem ia, ib;
  ia.drawRecord = &a;
  ib.drawRecord = &b;
  fogCylinder({&ia, &ib}, cylinder);
  EXPECT_FLOAT_EQ(cylinder[0], 1.0f);
  EXPECT_FLOAT_EQ(cylinder[1], 0.0f);
  EXPECT_FLOAT_EQ(cylinder[2], 1.0f);
  EXPECT_FLOAT_EQ(cylinder[3], (16.0f + 16.0f + 4.0f) / 4.0f);
}

TEST(FogValues, InverseRadiusDitherAndShaderChoice) {
  Light light;
  light.brightness = 8.0f / 255.0f;  // R = 1 metre
  EXPECT_NEAR(fogInverseRadius(light, 1), 0.01, 1e-9);
  EXPECT_NEAR(fogInverseRadius(light, 2), 1.0, 1e-9);
  light.brightness = 8.0f * 4.0f / 255.0f;
  EXPECT_NEAR(fogInverseRadius(light, 2), 0.5, 1e-6);
  light.brightness = 0.0f;
  EXPECT_EQ(fogInverseRadius(light, 2), 0.0);

  EXPECT_FLOAT_EQ(fogDitherOffset(0), float(2531011u >> 16) / 65536.0f);
  EXPECT_FLOAT_EQ(fogDitherOffset(1), float((214013u + 2531011u) >> 16) / 65536.0f);
  EXPECT_LT(fogDitherOffset(0xFFFFFFFFu), 1.0f);

  EXPECT_EQ(fogLightShaderIndex(LIGHT_DIRECTIONAL, false), 0);
  EXPECT_EQ(fogLightShaderIndex(LIGHT_DIRECTIONAL, true), 1);
  EXPECT_EQ(fogLightShaderIndex(LIGHT_SPOT, true), 3);
  EXPECT_EQ(fogLightShaderIndex(LIGHT_OMNI, false), 4);
  EXPECT_EQ(fogLightShaderIndex(LIGHT_OMNI, true), 5);

  Light caster;
  EXPECT_TRUE(fogLightShadowed(caster, 0, 40, false));
  EXPECT_TRUE(fogLightShadowed(caster, 31, 40, false));
  EXPECT_FALSE(fogLightShadowed(caster, 32, 40, false));  // no layer or matrices past 32
  EXPECT_FALSE(fogLightShadowed(caster, 3, 3, false));    // the frame gave it no layer
  EXPECT_FALSE(fogLightShadowed(caster, 0, 40, true));    // ray tracing
  caster.castShadows = false;
  EXPECT_FALSE(fogLightShadowed(caster, 0, 40, false));
}

TEST(FogValues, SkyLightScaledByDispersionAndBasis) {
  float coefficients[9][4];
  for (int k = 0; k < 9; ++k)
    for (int c = 0; c < 4; ++c) coefficients[k][c] = 1.0f;
  float sphere[9][4];
  fogLightSphere(coefficients, 0.5f, 2.0f, sphere);
  EXPECT_FLOAT_EQ(sphere[0][0], 2.0f * basisConstant(0));
  EXPECT_FLOAT_EQ(sphere[0][3], basisConstant(0));
  EXPECT_FLOAT_EQ(sphere[2][1], 2.0f * 0.5f * basisConstant(2));
  EXPECT_FLOAT_EQ(sphere[6][2], 2.0f * 0.75f * basisConstant(6));
  EXPECT_FLOAT_EQ(sphere[8][0], 2.0f * 0.75f * basisConstant(8));
}

class FogShaders : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    cpr::Render::setShader(nullptr);
    releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(FogShaders, AllVariantsCompile) {
  const std::vector<std::vector<const char*>> variants = {{"FOG_IBL"},  {"FOG_DIR"},  {"FOG_SHADOWS", "FOG_DIR"},
                                                          {"FOG_SPOT"}, {"FOG_SHADOWS", "FOG_SPOT"},
                                                          {"FOG_OMNI"}, {"FOG_SHADOWS", "FOG_OMNI"}};
  for (const auto& names : variants) {
    ShaderDefines defines;
    for (const char* name : names) defines.addDefine({name, "", ""});
    auto shader = getShaderResource("data/shader/scene/shadowShrink.vert", "data/shader/scene/fog.frag", defines);
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->waitForShader()) << names.back() << " " << (callback.reports.empty() ? "" : callback.reports.back().message);
  }
}

// A black wall at view distances 2, 5 and 10 (a third of the frame each) under a constant sky
// L with exponential fog: the frame shows L x opacity x (1 - e^(-d / distance)).
class FogOverWall : public FogShaders {
 protected:
  static constexpr uint32_t kSize = 48;

  void SetUp() override {
    FogShaders::SetUp();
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
    FrameBackingDesc desc;
    desc.compactColor = false;
    ASSERT_TRUE(backing.allocate(kSize, kSize, desc));
    std::vector<float> distances(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) distances[y * kSize + x] = kWall[x * 3 / kSize];
    cpr::TextureDesc source = backing.prepassDepth.getDesc();
    source.renderTarget = 0;
    cpr::Texture texture;
    ASSERT_TRUE(texture.createWithData(source, distances.data()));
    ASSERT_TRUE(backing.prepassDepth.copyFrom(texture));
    sky = makeReference<SkyBoxResource>();
    sky->brightness = 1.0f;
    for (int c = 0; c < 3; ++c) sky->lightingCoefficients.coefficients[0][c] = kSky[c] / basisConstant(0);
    fog.falloff = FOG_EXPONENTIAL;
    fog.distance = 5.0f;
    fog.opacity = 0.8f;
    fog.lightIllumination = 0.0f;
    fog.dispersion = 0.2f;
    scene.fogs.push_back(&fog);
  }
  void TearDown() override {
    scene.fogs.clear();
    sky = nullptr;
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    cpr::Mat::setMode(cpr::Mat::MODEL);
    FogShaders::TearDown();
  }

  // The main colour after clearing it to black and drawing the fog.
  std::vector<float> frame(SceneRenderContext& r_context) {
    cpr::Render::setOutput(&backing.mainOutput);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
    renderer.render(r_context, scene);
    std::vector<uint16_t> halves(kSize * kSize * 4);
    cpr::Render::setOutput(&backing.mainOutput);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(halves.data(), cpr::Rect{0, 0, int32_t(kSize), int32_t(kSize)}, 0));
    std::vector<float> out;
    for (uint16_t h : halves) out.push_back(halfToFloat(h));
    return out;
  }

  static constexpr float kWall[3] = {2.0f, 5.0f, 10.0f};
  static constexpr float kSky[3] = {0.6f, 0.9f, 1.5f};
  FogRenderer renderer;
  Scene scene{false};
  SceneRenderOptions options;
  FrameBacking backing;
  SmartReference<SkyBoxResource> sky;
  Fog fog;
};

TEST_F(FogOverWall, ExponentialFogOverTheSky) {
  SceneRenderContext context(options);
  context.frameBacking = &backing;
  context.sky = sky;
  const std::vector<float> rgba = frame(context);
  EXPECT_EQ(renderer.lastPassCount(), 1u);
  for (uint32_t y = 0; y < kSize; y += 5)
    for (uint32_t x = 0; x < kSize; ++x) {
      // Columns are in order on both storage orders; skip the columns next to a step.
      if (x % (kSize / 3) == 0 || x % (kSize / 3) == kSize / 3 - 1) continue;
      const float d = kWall[x * 3 / kSize];
      const float opacity = 0.8f * (1.0f - std::exp(-d / 5.0f));
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(rgba[(y * kSize + x) * 4 + c], kSky[c] * opacity, 0.03f * kSky[c] * opacity) << x << " d=" << d;
    }
  // The gray view gets no fog.
  options.viewMode = VIEW_GRAY;
  SceneRenderContext gray(options);
  gray.frameBacking = &backing;
  gray.sky = sky;
  for (float v : frame(gray)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(renderer.lastPassCount(), 0u);
}

// Forty lights of every kind and no mesh: the shadow layers of the first 32, then an ambient
// and a light pass each (none for the light without brightness), and not one value that is
// not finite.
TEST_F(FogOverWall, FortyLightsWithoutMeshesStayFinite) {
  SceneRenderContext context(options);
  context.frameBacking = &backing;
  context.sky = sky;
  fog.lightIllumination = 1.0f;
  std::vector<Light> lights(40);
  for (size_t i = 0; i < lights.size(); ++i) {
    lights[i].type = int32_t(i % 3);
    lights[i].transform.m[12] = float(i) - 20.0f;
    lights[i].transform.m[14] = -4.0f;
    lights[i].brightness = i == 7 ? 0.0f : 3.0f;
    context.lights.push_back(&lights[i]);
  }
  context.shadowMaskLightCount = 40;
  ShadowRender shadows;
  ASSERT_TRUE(shadows.render(options, scene, context, backing));
  EXPECT_EQ(context.shadowMaskLightCount, 32u);
  const std::vector<float> rgba = frame(context);
  EXPECT_EQ(renderer.lastPassCount(), 1u + 39u);
  for (float v : rgba) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
