// The fog pass's values: the scene sphere of "uCylinder" (zero, never NaN, without meshes),
// "uInvRadius" by brightness and length unit, the dither offset, the shader chosen per light
// (unshadowed past the 32 shadow layers and with ray tracing), the band-scaled sky light; and
// the fog shader's seven variants compiling on the validated device.
#include <gtest/gtest.h>

#include <cmath>

#include "gpufixture.h"
#include "render/scene/fogrenderer.h"
#include "render/sphericalharmonics.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "scene/light.h"
#include "scene/meshdrawrecord.h"

using namespace orvo;

namespace {

// The array starts at 7 so the zeros show that an empty mesh list is written out, not skipped. The
// two boxes then join into (-1, -2, 0) to (3, 2, 2), which puts the centre at (1, 0, 1). The
// fourth value is the squared radius: edges 4, 4 and 2 give (16 + 16 + 4) / 4 = 9, a radius of 3.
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
  // Length unit 1 has 100 units to the metre, so a radius of 1 metre is 100 units and its inverse
  // 0.01.
  EXPECT_NEAR(fogInverseRadius(light, 1), 0.01, 1e-9);
  EXPECT_NEAR(fogInverseRadius(light, 2), 1.0, 1e-9);
  light.brightness = 8.0f * 4.0f / 255.0f;
  // The radius grows with the square root of the brightness: four times the brightness gives 2
  // metres, hence 0.5.
  EXPECT_NEAR(fogInverseRadius(light, 2), 0.5, 1e-6);
  light.brightness = 0.0f;
  // A light without brightness has radius 0; the result must be 0 and not an infinite inverse.
  EXPECT_EQ(fogInverseRadius(light, 2), 0.0);

  // One congruential step from the frame index, of which the upper 16 bits are kept: index 0 gives
  // 38 / 65536, index 1 gives 41 / 65536. The largest index wraps around in 32 bits and still
  // stays below 1.
  EXPECT_FLOAT_EQ(fogDitherOffset(0), float(2531011u >> 16) / 65536.0f);
  EXPECT_FLOAT_EQ(fogDitherOffset(1), float((214013u + 2531011u) >> 16) / 65536.0f);
  EXPECT_LT(fogDitherOffset(0xFFFFFFFFu), 1.0f);

  // Each light type owns a pair of indices, the unshadowed shader at the even one and the shadowed
  // at the odd one after it.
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
  // A light that casts no shadows is refused even where a layer is free.
  caster.castShadows = false;
  EXPECT_FALSE(fogLightShadowed(caster, 0, 40, false));
}

TEST(FogValues, SkyLightScaledByDispersionAndBasis) {
  float coefficients[9][4];
  for (int k = 0; k < 9; ++k)
    for (int c = 0; c < 4; ++c) coefficients[k][c] = 1.0f;
  float sphere[9][4];
  // With all coefficients at 1 the output shows the factors alone. The intensity 2 reaches the
  // colour channels but not the fourth one; dispersion 0.5 leaves band 0 as it is, halves band 1
  // and scales band 2 (entries 6 and 8 here) by 0.75.
  fogLightSphere(coefficients, 0.5f, 2.0f, sphere);
  EXPECT_FLOAT_EQ(sphere[0][0], 2.0f * basisConstant(0));
  EXPECT_FLOAT_EQ(sphere[0][3], basisConstant(0));
  EXPECT_FLOAT_EQ(sphere[2][1], 2.0f * 0.5f * basisConstant(2));
  EXPECT_FLOAT_EQ(sphere[6][2], 2.0f * 0.75f * basisConstant(6));
  EXPECT_FLOAT_EQ(sphere[8][0], 2.0f * 0.75f * basisConstant(8));
}

class FogShaders : public cprtest::GpuTest {
 protected:
  // The shader is unbound before the resources are released, and both happen before the base
  // fixture tears down.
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
    // The report list is tested first because back() on an empty vector is undefined.
    EXPECT_TRUE(shader->waitForShader()) << names.back() << " " << (callback.reports.empty() ? "" : callback.reports.back().message);
  }
}

}  // namespace
