// The shadow renderer's computations (map sizes, light ranges, caster fits, cube faces, cascade
// splits and texel-snapped windows, texture matrices, resolve variants) checked against values
// worked out independently, and its frame on the validated device: layers cleared for lights
// that reach nothing, the 32-layer limit, and every resolve and shrink shader compiling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/matrix.h"
#include "cpr/mat.h"
#include "gpufixture.h"
#include "core/eventqueue.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshfixtures.h"
#include "render/framebacking.h"
#include "render/frustum.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "renderer/shadowrender.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"

using namespace orvo;

namespace {

// p' = M p (w = 1) divided by w.
std::vector<float> project(const matrix& p_m, float p_x, float p_y, float p_z) {
  const float p[4] = {p_x, p_y, p_z, 1.0f};
  float out[4];
  for (int r = 0; r < 4; ++r) out[r] = p_m.m[r] * p[0] + p_m.m[4 + r] * p[1] + p_m.m[8 + r] * p[2] + p_m.m[12 + r] * p[3];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

Light lightAt(int32_t p_type, float p_x, float p_y, float p_z) {
  Light light;
  light.type = p_type;
  light.transform.m[12] = p_x;
  light.transform.m[13] = p_y;
  light.transform.m[14] = p_z;
  return light;
}

// A directional light shining straight down (its z axis, towards the light, is +Y).
Light downwardSun() {
  Light light;
  light.type = LIGHT_DIRECTIONAL;
  light.transform = {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  return light;
}

TEST(ShadowMath, MapSideByQualityCappedByDevice) {
  struct Case {
    uint32_t quality, maxTexture, side;
  } cases[] = {{0, 0, 1536}, {1, 0, 4096}, {2, 0, 8192}, {7, 0, 1536}, {2, 4096, 4096}, {1, 16384, 4096}};
  for (const Case& c : cases) EXPECT_EQ(shadowMapSide(c.quality, c.maxTexture), c.side) << c.quality << " " << c.maxTexture;
}

TEST(ShadowMath, LightRangeInSceneUnitsLimitedByTheScene) {
  Light light = lightAt(LIGHT_SPOT, 0, 0, 0);
  light.brightness = 2.0f;
  const Bounds huge{{-1e5f, -1e5f, -1e5f}, {1e5f, 1e5f, 1e5f}};
  // sqrt(2 x 255) metres = 2258.3 cm.
  EXPECT_NEAR(shadowLightRange(light, huge, false, 1), 100.0 * std::sqrt(510.0), 0.05);
  EXPECT_NEAR(shadowLightRange(light, huge, false, 2), std::sqrt(510.0), 1e-4);
  // A small scene 3 units away limits it: 2 x (half diagonal sqrt(3) + distance 3).
  const Bounds small{{2, -1, -1}, {4, 1, 1}};
  EXPECT_NEAR(shadowLightRange(light, small, false, 1), 2.0 * (std::sqrt(3.0) + 3.0), 1e-4);
  // Without meshes only the distance to the (zero) box counts.
  Light far = lightAt(LIGHT_OMNI, 0, 5, 0);
  EXPECT_NEAR(shadowLightRange(far, Bounds{{0, 0, 0}, {0, 0, 0}}, true, 2), 10.0, 1e-5);
  light.brightness = 0.0f;
  EXPECT_EQ(shadowLightRange(light, huge, false, 2), 0.0f);
}

TEST(ShadowMath, DegenerateSpansStayFinite) {
  float nearPlane = 0.0f, farPlane = 0.0f;
  widenProjectionSpan(nearPlane, farPlane);
  EXPECT_FLOAT_EQ(nearPlane, 0.001f);
  EXPECT_FLOAT_EQ(farPlane, 0.002f);
  const matrix p = shadowPerspective(45.0f, 1.0f, nearPlane, farPlane);
  for (float v : p.m) EXPECT_TRUE(std::isfinite(v));
  // The projection maps near to depth 0 and far to depth 1, like the GPU library's.
  const matrix q = shadowPerspective(60.0f, 1.0f, 2.0f, 50.0f);
  EXPECT_NEAR(project(q, 0, 0, -2.0f)[2], 0.0f, 1e-6);
  EXPECT_NEAR(project(q, 0, 0, -50.0f)[2], 1.0f, 1e-6);
  const matrix o = shadowOrtho(-1, 3, -2, 2, 1, 5);
  const std::vector<float> corner = project(o, 3, 2, -5);
  EXPECT_NEAR(corner[0], 1.0f, 1e-6);
  EXPECT_NEAR(corner[1], 1.0f, 1e-6);
  EXPECT_NEAR(corner[2], 1.0f, 1e-6);
}

TEST(ShadowMath, CasterFitWidensDeformedBoxesAndKeepsCastersInFront) {
  MeshDrawRecord still, deformed;
  still.worldBounds = {{-1, 0, -1}, {1, 2, 1}};
  deformed.worldBounds = {{3, 0, 3}, {5, 2, 5}};
  SubMeshDrawItem a, b;
  a.drawRecord = &still;
  b.drawRecord = &deformed;
  const Light sun = downwardSun();
  const CasterFit plain = fitCasterBounds({&a, &b}, sun);
  ASSERT_TRUE(plain.any);
  // Light x = world x, light y = world -z, light z = world y; widened by extent / 1024.
  EXPECT_NEAR(plain.box.minimum.x, -1.0f - 6.0f / 1024.0f, 1e-5);
  EXPECT_NEAR(plain.box.maximum.y, 1.0f + 6.0f / 1024.0f, 1e-5);
  EXPECT_NEAR(plain.box.maximum.z, 2.0f + 2.0f / 1024.0f, 1e-5);
  EXPECT_FLOAT_EQ(plain.t, 10.0f);
  const CasterFit widened = fitCasterBounds({&a, &b}, sun, {&deformed});
  EXPECT_NEAR(widened.box.maximum.x, 4.0f + 1.414f + (6.414f) / 1024.0f, 1e-4);
  EXPECT_GT(widened.t, plain.t);

  const DirectionalFit fit = fitDirectional(sun, plain);
  EXPECT_GT(fit.projection.m[0], 0.0f);
  // Every caster corner lies inside the orthographic volume, in front of the eye.
  const matrix viewProjection = multiplyMatrix(fit.projection, fit.view);
  for (float x : {-1.0f, 5.0f})
    for (float y : {0.0f, 2.0f})
      for (float z : {-1.0f, 5.0f}) {
        const std::vector<float> c = project(viewProjection, x, y, z);
        EXPECT_LE(std::fabs(c[0]), 1.0f);
        EXPECT_LE(std::fabs(c[1]), 1.0f);
        EXPECT_GE(c[2], 0.0f);
        EXPECT_LE(c[2], 1.0f);
      }
  EXPECT_NEAR(fit.clearValue,
              2.0f * std::sqrt(fit.extentX * fit.extentX + fit.extentY * fit.extentY + fit.farDistance * fit.farDistance),
              1e-4);
  EXPECT_FALSE(fitCasterBounds({}, sun).any);
}

TEST(ShadowMath, FrustumCullingUsesTheFurthestCorner) {
  const matrix viewProjection = multiplyMatrix(shadowOrtho(-1, 1, -1, 1, 0, 10), matrix::identity());
  Frustum frustum(&viewProjection);
  EXPECT_FALSE(boxOutsideFrustum({{-0.5f, -0.5f, -5}, {0.5f, 0.5f, -4}}, frustum.planes));
  EXPECT_FALSE(boxOutsideFrustum({{0.9f, 0.9f, -5}, {3, 3, -4}}, frustum.planes));  // straddles a corner
  EXPECT_TRUE(boxOutsideFrustum({{1.5f, -0.5f, -5}, {2, 0.5f, -4}}, frustum.planes));
  EXPECT_TRUE(boxOutsideFrustum({{-0.5f, -0.5f, 1}, {0.5f, 0.5f, 2}}, frustum.planes));  // behind the eye
}

TEST(ShadowMath, CubeFacesLookAlongTheSixAxesMirrored) {
  const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const matrix r = cubeFaceRotation(f);
    // A face's camera looks down its -z axis (column 2 negated).
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(-r.m[8 + a], axes[f][a]) << "face " << f;
    // Every face is mirrored (the faces are stored as the cube map's left-handed faces), which is
    // why meshes that cull back faces are drawn into them with front faces culled.
    const float det = r.m[0] * (r.m[5] * r.m[10] - r.m[6] * r.m[9]) - r.m[4] * (r.m[1] * r.m[10] - r.m[2] * r.m[9]) +
                      r.m[8] * (r.m[1] * r.m[6] - r.m[2] * r.m[5]);
    EXPECT_FLOAT_EQ(det, -1.0f) << f;
  }
}

TEST(ShadowMath, TextureMatricesMapIntoTheMapAndTheAtlasQuarters) {
  const matrix projection = shadowOrtho(-2, 2, -2, 2, 0, 10);
  const matrix view = matrix::identity();
  for (bool flip : {false, true}) {
    const std::vector<float> centre = project(shadowTextureMatrix(view, projection, flip), 0, 0, -5);
    EXPECT_NEAR(centre[0], 0.5f, 1e-6);
    EXPECT_NEAR(centre[1], 0.5f, 1e-6);
    // The window's top edge is the first stored row when targets are stored top row first.
    EXPECT_NEAR(project(shadowTextureMatrix(view, projection, flip), 0, 2, -5)[1], flip ? 0.0f : 1.0f, 1e-6);
  }
  // The quarter each cascade draws into with viewport (k mod 2, k div 2) x S/2 from the bottom
  // left: cascade 0 bottom left (rows of the lower half), 3 top right.
  const float quarters[4][4] = {{0, 0.5f, 0.5f, 1}, {0.5f, 1, 0.5f, 1}, {0, 0.5f, 0, 0.5f}, {0.5f, 1, 0, 0.5f}};
  for (int k = 0; k < 4; ++k) {
    const matrix m = cascadeTextureMatrix(view, projection, k, true);
    for (float x : {-2.0f, 2.0f})
      for (float y : {-2.0f, 2.0f}) {
        const std::vector<float> uv = project(m, x, y, -5);
        EXPECT_GE(uv[0], quarters[k][0] - 1e-6f) << k;
        EXPECT_LE(uv[0], quarters[k][1] + 1e-6f) << k;
        EXPECT_GE(uv[1], quarters[k][2] - 1e-6f) << k;
        EXPECT_LE(uv[1], quarters[k][3] + 1e-6f) << k;
      }
  }
}

TEST(ShadowMath, CascadeSplitsFollowThePracticalScheme) {
  CascadeCamera camera;
  camera.cameraToWorld.m[12] = 0;
  camera.cameraToWorld.m[13] = 2;
  camera.cameraToWorld.m[14] = 10;
  camera.width = 320;
  camera.height = 200;
  const Bounds scene{{-3, 0, -3}, {3, 2, 3}};
  Bounds grown;
  ShadowUniforms uniform;
  setupCascades(camera, scene, 0.0f, uniform, grown);
  EXPECT_FLOAT_EQ(uniform.splits[0], 0.25f);
  EXPECT_FLOAT_EQ(uniform.splits[1], 0.5f);
  EXPECT_FLOAT_EQ(uniform.splits[2], 0.75f);
  EXPECT_FLOAT_EQ(uniform.splits[3], 1.0f);
  // far: the largest distance from the camera to c +- e of the merged box (-3..3, 0..2, -3..10).
  const double c[3] = {0, 1, 3.5}, e[3] = {6, 2, 13};
  double far = 0;
  for (int k = 0; k < 8; ++k) {
    const double dx = c[0] + ((k & 1) ? e[0] : -e[0]), dy = c[1] + ((k & 2) ? e[1] : -e[1]) - 2,
                 dz = c[2] + ((k & 4) ? e[2] : -e[2]) - 10;
    far = std::max(far, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  EXPECT_NEAR(uniform.farDistance, far, 1e-4);
  EXPECT_FLOAT_EQ(grown.minimum.z, 3.5f - 13.0f);
  ShadowUniforms log;
  setupCascades(camera, scene, 1.0f, log, grown);
  for (int k = 1; k <= 3; ++k) {
    const double l = 0.001 * std::pow(far / 0.001, k / 4.0);
    EXPECT_NEAR(log.splits[k - 1], (l - 0.001) / (far - 0.001), 1e-5) << k;
  }
  // The far rectangle's centre lies far along the view direction (-z) from the camera.
  float centre[3] = {0, 0, 0};
  for (int i = 4; i < 8; ++i)
    for (int a = 0; a < 3; ++a) centre[a] += log.frustumCorners[i][a] / 4.0f;
  EXPECT_NEAR(centre[0], 0.0f, 1e-3);
  EXPECT_NEAR(centre[2], 10.0f - far, 1e-2);
}

TEST(ShadowMath, CascadeWindowsAreSnappedToTexelsAndCoverTheirSlice) {
  CascadeCamera camera;
  camera.cameraToWorld.m[13] = 3;
  camera.cameraToWorld.m[14] = 8;
  const Bounds scene{{-4, 0, -4}, {4, 2, 4}};
  const Light sun = downwardSun();
  const float* z = sun.transform.m + 8;
  for (float shift : {0.0f, 0.0137f}) {
    camera.cameraToWorld.m[12] = shift;
    ShadowUniforms u;
    Bounds grown;
    setupCascades(camera, scene, 0.8f, u, grown);
    float zmin = 0, zmax = 0;
    cascadeDepthRange(grown, z, zmin, zmax);
    ASSERT_LT(zmin, zmax);
    for (int k = 0; k < 4; ++k) {
      const CascadeWindow w = fitCascade(u, k, z, zmin, zmax, 1536, 0.0f);
      ASSERT_GT(w.texel, 0.0f);
      for (float edge : {w.left, w.right, w.bottom, w.top}) {
        const double steps = edge / w.texel;
        EXPECT_NEAR(steps, std::round(steps), 1e-3) << "cascade " << k;
      }
      // The slice's corners project inside the window up to the one texel the snap may cut.
      const float s0 = k == 0 ? 0.0f : u.splits[k - 1], s1 = u.splits[k];
      for (int j = 0; j < 4; ++j)
        for (float s : {s0, s1}) {
          float p[3];
          for (int a = 0; a < 3; ++a) p[a] = u.frustumCorners[j][a] + (u.frustumCorners[j + 4][a] - u.frustumCorners[j][a]) * s;
          const std::vector<float> v = project(w.view, p[0], p[1], p[2]);
          EXPECT_GE(v[0], w.left - w.texel * 1.01f);
          EXPECT_LE(v[0], w.right + w.texel * 1.01f);
          EXPECT_GE(v[1], w.bottom - w.texel * 1.01f);
          EXPECT_LE(v[1], w.top + w.texel * 1.01f);
        }
    }
  }
}

TEST(ShadowMath, ResolveVariantByTypeCastingAndEmitter) {
  struct Case {
    int32_t type;
    bool cascades, cast, area;
    int32_t shape;
    float size;
    int variant;
  } cases[] = {
      {LIGHT_DIRECTIONAL, false, true, true, LIGHT_SHAPE_SPHERE, 0.0f, 0},
      {LIGHT_DIRECTIONAL, false, true, true, LIGHT_SHAPE_SPHERE, 0.5f, 1},
      {LIGHT_DIRECTIONAL, false, false, true, LIGHT_SHAPE_SPHERE, 0.5f, 2},
      {LIGHT_SPOT, false, true, true, LIGHT_SHAPE_SPHERE, 0.00005f, 3},  // below 1e-4: a point
      {LIGHT_SPOT, false, true, true, LIGHT_SHAPE_RECTANGLE, 0.2f, 4},
      {LIGHT_SPOT, true, false, true, LIGHT_SHAPE_SPHERE, 0.0f, 5},
      {LIGHT_OMNI, false, true, true, LIGHT_SHAPE_SPHERE, 0.0f, 6},
      {LIGHT_OMNI, false, true, true, LIGHT_SHAPE_SPHERE, 1.0f, 7},
      {LIGHT_OMNI, false, true, false, LIGHT_SHAPE_SPHERE, 1.0f, 6},  // area shadows off
      {LIGHT_OMNI, false, false, true, LIGHT_SHAPE_SPHERE, 1.0f, 8},
      {LIGHT_DIRECTIONAL, true, true, true, LIGHT_SHAPE_SPHERE, 0.0f, 9},
      {LIGHT_DIRECTIONAL, true, true, true, LIGHT_SHAPE_RECTANGLE, 0.3f, 10},
      {LIGHT_DIRECTIONAL, true, false, true, LIGHT_SHAPE_SPHERE, 0.0f, 11},
  };
  for (const Case& c : cases) {
    Light light;
    light.type = c.type;
    light.castShadows = c.cast;
    light.shape = c.shape;
    light.size = c.size;
    light.lengthX = c.size;
    EXPECT_EQ(resolveVariant(light, c.cascades, c.area), c.variant) << c.type << " " << c.size;
  }
}

// ---- On the device ----

class ShadowRenderFrames : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    float identity[16];
    cpr::Mat::identity(identity);
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pushMatrix(identity);
    }
    cpr::Mat::setMode(cpr::Mat::PROJECTION);
    cpr::Mat::perspective(45.0f, 1.0f, 0.1f, 100.0f, 0.0f);
    cpr::Mat::setMode(cpr::Mat::MODEL);
  }
  void TearDown() override {
    for (uint32_t mode : {cpr::Mat::MODEL, cpr::Mat::VIEW, cpr::Mat::PROJECTION}) {
      cpr::Mat::setMode(mode);
      cpr::Mat::pop();
    }
    cpr::Render::setShader(nullptr);
    releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(ShadowRenderFrames, ResolveAndShrinkShadersCompile) {
  ShadowRender renderer;
  // The constructor starts every compile (the renderer waits for each where it first binds it);
  // asking for the same programs again gives the renderer's, which must all build.
  const char* fragments[] = {"shadow.frag", "shadowOmni.frag", "shadowCascades.frag"};
  const char* defineSets[][3] = {{"SHADOWS", nullptr, nullptr},
                                 {"SHADOWS", "AREA_SHADOWS", nullptr},
                                 {nullptr, nullptr, nullptr},
                                 {"SHADOWS", "SPOT_SHADOWS", "AREA_SHADOWS"},
                                 {"SPOT_SHADOWS", nullptr, nullptr}};
  for (const char* fragment : fragments)
    for (const auto& set : defineSets) {
      ShaderDefines defines;
      for (const char* name : set)
        if (name) defines.addDefine({name, "", ""});
      auto shader = getShaderResource("data/shader/scene/shadow.vert", std::string("data/shader/scene/") + fragment, defines);
      ASSERT_TRUE(shader) << fragment;
      EXPECT_TRUE(shader->waitForShader()) << fragment << " " << (set[0] ? set[0] : "") << " " << (set[1] ? set[1] : "");
    }
  for (const char* shrink : {"shadowShrink.frag", "shadowShrinkOmni.frag"}) {
    auto shader = getShaderResource("data/shader/scene/shadowShrink.vert", std::string("data/shader/scene/") + shrink);
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->waitForShader()) << shrink;
  }
}

TEST_F(ShadowRenderFrames, LightsWithoutCastersGetClearedLayersAndAtMost32) {
  ShadowRender renderer;
  Scene scene(false);
  SceneRenderOptions options;
  options.width = options.height = 32;
  options.shadowQuality = 0;
  SceneRenderContext context(options);
  FrameBacking backing;
  ASSERT_TRUE(backing.allocate(32, 32, FrameBackingDesc()));
  context.frameBacking = &backing;
  std::vector<Light> lights(40);
  for (size_t i = 0; i < lights.size(); ++i) {
    lights[i].type = int32_t(i % 3);
    lights[i].transform.m[12] = float(i);
    lights[i].brightness = i == 5 ? 0.0f : 2.0f;  // one light without brightness: range 0
    context.lights.push_back(&lights[i]);
  }
  context.shadowMaskLightCount = 40;
  ASSERT_TRUE(renderer.render(options, scene, context, backing));
  EXPECT_EQ(context.shadowMaskLightCount, 32u);
  EXPECT_EQ(renderer.lastLayerCount(), 32u);
  ASSERT_EQ(renderer.lastReport().size(), 32u);
  for (const ShadowLightReport& report : renderer.lastReport()) {
    EXPECT_EQ(report.resolve, -1);
    EXPECT_EQ(report.mapSide, report.type == LIGHT_OMNI ? 768u : 1536u);
  }
  // The matrices left for the fog are finite, also for the light without brightness.
  for (uint32_t i = 0; i < 32; ++i)
    for (int k = 0; k < 16; ++k) {
      EXPECT_TRUE(std::isfinite(backing.shadowLightViews[i][k])) << i;
      EXPECT_TRUE(std::isfinite(backing.shadowLightProjections[i][k])) << i;
    }
  EXPECT_GT(backing.shadowTexelScales[1], 0.0f);
  const std::string text = shadowReportText(renderer);
  EXPECT_EQ(text.find("shadow 0 type=0 map=1536 resolve=- texel="), 0u) << text;
  EXPECT_NE(text.find("\nshadow 2 type=2 map=768 resolve=- texel="), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 17), "\nshadowLayers=32\n");

  // A lightweight backing provides no shadow targets: no light is rendered.
  FrameBacking lightweight(1);
  ASSERT_TRUE(lightweight.allocate(32, 32, FrameBackingDesc()));
  context.frameBacking = &lightweight;
  context.shadowMaskLightCount = 3;
  EXPECT_FALSE(renderer.render(options, scene, context, lightweight));
  EXPECT_EQ(context.shadowMaskLightCount, 0u);
}

// A camera 10 units above a plane looking straight down, its prepass distances and normals
// written into the frame backing, and a spot light 5 units above the plane pointing down. An
// entry inside the light's frustum that has nothing to draw makes the light resolve against an
// empty map: the layer holds the cone alone.
class SpotOverPlane : public ShadowRenderFrames {
 protected:
  static constexpr uint32_t kSize = 64;
  static constexpr float kTan30 = 0.57735027f;

  void SetUp() override {
    ShadowRenderFrames::SetUp();
    options.width = options.height = kSize;
    options.shadowQuality = 0;
    ASSERT_TRUE(backing.allocate(kSize, kSize, FrameBackingDesc()));
    std::vector<float> distances(kSize * kSize);
    std::vector<uint16_t> normals(kSize * kSize * 4, 0);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const float nx = ndc(x), ny = ndc(y);
        distances[y * kSize + x] = 10.0f * std::sqrt(1.0f + (nx * nx + ny * ny) * kTan30 * kTan30);
        normals[(y * kSize + x) * 4 + 3] = 0x3C00;  // view-space normal (0, 0, 1): octahedral (0, 0)
      }
    upload(backing.prepassDepth, distances.data());
    upload(backing.prepassNormal, normals.data());
    cpr::Render::setOutput(&backing.mainOutput);
    // Depth 0: every light-volume fragment passes the resolve's greater-or-equal test.
    cpr::Render::clear(cpr::Render::CLEAR_DEPTH, 0, 0, 0, 0, 0.0f, 0);
    const float view[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -10, 1};  // eye at y = 10, looking down
    cpr::Mat::setMode(cpr::Mat::VIEW);
    cpr::Mat::pop();
    cpr::Mat::pushMatrix(view);
    cpr::Mat::setMode(cpr::Mat::PROJECTION);
    cpr::Mat::pop();
    cpr::Mat::push();
    cpr::Mat::perspective(60.0f, 1.0f, 0.1f, 100.0f, 0.0f);
    cpr::Mat::setMode(cpr::Mat::MODEL);

    spot.type = LIGHT_SPOT;
    spot.spotAngle = 60.0f;
    spot.brightness = 50.0f;
    spot.transform = {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 5, 0, 1}};  // its -z looks down
    record.worldBounds = {{-1, 0, -1}, {1, 0.1f, 1}};
    item.drawRecord = &record;
    scene.subMeshDrawList.push_back(&item);
  }
  void TearDown() override {
    scene.subMeshDrawList.clear();
    ShadowRenderFrames::TearDown();
  }

  static float ndc(uint32_t p_i) { return (float(p_i) + 0.5f) / float(kSize) * 2.0f - 1.0f; }

  static void upload(cpr::Texture& r_target, const void* p_texels) {
    cpr::TextureDesc desc = r_target.getDesc();
    desc.renderTarget = 0;
    cpr::Texture source;
    ASSERT_TRUE(source.createWithData(desc, p_texels));
    ASSERT_TRUE(r_target.copyFrom(source));
  }

  // The layer's red channel and the angle from the spot's axis of each pixel's plane point.
  void readLayer(std::vector<uint8_t>& r_values, std::vector<float>& r_angles) {
    std::vector<uint8_t> texels(kSize * kSize * 4);
    cpr::Render::setOutput(&backing.shadowTextureOutputs[0]);
    ASSERT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, int32_t(kSize), int32_t(kSize)}, 0));
    r_values.clear();
    r_angles.clear();
    // The picture is symmetric about both axes: row order does not matter.
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const float wx = 10.0f * ndc(x) * kTan30, wz = 10.0f * ndc(y) * kTan30;
        r_angles.push_back(std::atan(std::sqrt(wx * wx + wz * wz) / 5.0f) * 57.29578f);
        r_values.push_back(texels[(y * kSize + x) * 4 + 2]);
      }
  }

  ShadowRender renderer;
  Scene scene{false};
  SceneRenderOptions options;
  FrameBacking backing;
  Light spot;
  MeshDrawRecord record;
  SubMeshDrawItem item;
};

TEST_F(SpotOverPlane, LitInsideTheConeDarkBeyondIt) {
  for (bool cast : {true, false}) {
    spot.castShadows = cast;
    SceneRenderContext context(options);
    context.frameBacking = &backing;
    context.lights = {&spot};
    context.shadowMaskLightCount = 1;
    // The resolve counter is process-wide: it never restarts and counts every resolve.
    const uint32_t before = ShadowRender::frameNumber();
    ASSERT_TRUE(renderer.render(options, scene, context, backing));
    EXPECT_EQ(ShadowRender::frameNumber(), before + 1);
    ASSERT_EQ(renderer.lastReport().size(), 1u);
    EXPECT_EQ(renderer.lastReport()[0].resolve, cast ? 3 : 5);
    std::vector<uint8_t> values;
    std::vector<float> angles;
    readLayer(values, angles);
    int inside = 0, outside = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      if (angles[i] < 30.0f - 10.0f) {
        ++inside;
        EXPECT_GE(values[i], 250) << "angle " << angles[i] << " cast " << cast;
      } else if (angles[i] > 30.0f + 2.0f) {
        ++outside;
        EXPECT_LE(values[i], 3) << "angle " << angles[i] << " cast " << cast;
      }
    }
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 200);
  }
}

TEST_F(SpotOverPlane, OmniWhoseRangeIsBehindTheCameraIsCleared) {
  Light omni;
  omni.type = LIGHT_OMNI;
  omni.brightness = 0.01f;                // range sqrt(2.55) m, about 1.6 units
  omni.transform.m[13] = 20.0f;           // 10 units behind the camera
  SceneRenderContext context(options);
  context.frameBacking = &backing;
  context.lights = {&omni, &spot};
  context.shadowMaskLightCount = 2;
  ASSERT_TRUE(renderer.render(options, scene, context, backing));
  ASSERT_EQ(renderer.lastReport().size(), 2u);
  EXPECT_EQ(renderer.lastReport()[0].resolve, -1);
  EXPECT_EQ(renderer.lastReport()[1].resolve, 3);
  std::vector<uint8_t> texels(kSize * kSize * 4, 7);
  cpr::Render::setOutput(&backing.shadowTextureOutputs[0]);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, int32_t(kSize), int32_t(kSize)}, 0));
  for (uint8_t v : texels) ASSERT_EQ(v, 0);
}

// The same plane under a sun shining straight down, with two real casters drawn by the
// material's shadow pass: a unit box standing on the plane's centre and a thin slab whose top
// is the plane itself (so that the plane shadows itself only where acne would show).
class SunOverBox : public SpotOverPlane {
 protected:
  void SetUp() override {
    SpotOverPlane::SetUp();
    scene.subMeshDrawList.clear();
    material = makeReference<MaterialResource>();
    ASSERT_TRUE(material->fromString("@Sub SRMerge = SRMerge\n@End\n"));
    material->compileShaders(1u << 5, false);
    const float scales[2][3] = {{1, 1, 1}, {20, 0.01f, 20}};
    const float offsets[2][3] = {{-0.5f, 0, -0.5f}, {-10, -0.01f, -10}};
    for (int i = 0; i < 2; ++i) {
      records[i].meshBuffer = createMeshBuffer(kvtest::splitCube(), material);
      ASSERT_TRUE(records[i].meshBuffer);
      records[i].world = {{scales[i][0], 0, 0, 0, 0, scales[i][1], 0, 0, 0, 0, scales[i][2], 0, offsets[i][0],
                           offsets[i][1], offsets[i][2], 1}};
      records[i].worldBounds = {{offsets[i][0], offsets[i][1], offsets[i][2]},
                                {offsets[i][0] + scales[i][0], offsets[i][1] + scales[i][1], offsets[i][2] + scales[i][2]}};
      items[i].drawRecord = &records[i];
      items[i].material = material;
      items[i].currentRange = SubMeshRange{0, 36, 0, 0};
      scene.subMeshDrawList.push_back(&items[i]);
    }
    sun.type = LIGHT_DIRECTIONAL;
    sun.transform = {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  }
  void TearDown() override {
    scene.subMeshDrawList.clear();
    for (SubMeshDrawItem& i : items) i.material = nullptr;
    for (MeshDrawRecord& r : records) r.meshBuffer = nullptr;
    material = nullptr;
    discardEvents();
    SpotOverPlane::TearDown();
  }

  // Pixels whose plane point lies well under the box's shadow (within p_inner of the centre)
  // and well away from it (beyond p_outer; the shadow edge left out), lit by p_light.
  void expectShadowOfTheBox(bool p_boxCasts, const char* p_what, const Light* p_light = nullptr,
                            float p_inner = 0.35f, float p_outer = 0.75f) {
    records[0].castShadows = p_boxCasts;
    SceneRenderContext context(options);
    context.frameBacking = &backing;
    context.lights = {p_light ? p_light : &sun};
    context.shadowMaskLightCount = 1;
    ASSERT_TRUE(renderer.render(options, scene, context, backing));
    std::vector<uint8_t> texels(kSize * kSize * 4);
    cpr::Render::setOutput(&backing.shadowTextureOutputs[0]);
    ASSERT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, int32_t(kSize), int32_t(kSize)}, 0));
    int under = 0, away = 0;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const float reach = 10.0f * kTan30 * std::max(std::fabs(ndc(x)), std::fabs(ndc(y)));
        const uint8_t value = texels[(y * kSize + x) * 4 + 2];
        if (reach < p_inner) {
          ++under;
          if (p_boxCasts)
            EXPECT_LE(value, 5) << p_what << " at " << x << "," << y;
          else
            EXPECT_GE(value, 250) << p_what << " at " << x << "," << y;
        } else if (reach > p_outer && reach < 4.0f) {
          ++away;
          EXPECT_GE(value, 250) << p_what << " at " << x << "," << y;
        }
      }
    EXPECT_GE(under, 12);
    EXPECT_GT(away, 1000);
  }

  SmartReference<MaterialResource> material;
  MeshDrawRecord records[2];
  SubMeshDrawItem items[2];
  Light sun;
};

// A point light 3 units above the plane projects the box's top (1 unit high) 1.5 times as
// large: a square of half side 0.75 about the centre. The normal offsets are one texel at unit
// distance (plus the bias) of the full map side S: for the spot 2 tan(75) + 1 + bias over S,
// for the omni light 4 tan(45) + bias over S, one texel of its S/2 cube faces.
TEST_F(SunOverBox, SpotAndOmniCastTheCentralProjection) {
  options.shadowBias = 0.5f;
  const float side = 1536.0f, unitScale = SceneRenderContext(options).unitScale;
  Light spot;
  spot.type = LIGHT_SPOT;
  spot.spotAngle = 150.0f;
  spot.spotSharpness = 100.0f;
  spot.brightness = 500.0f;
  spot.transform = {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 3, 0, 1}};
  expectShadowOfTheBox(true, "spot", &spot, 0.6f, 0.9f);
  EXPECT_EQ(renderer.lastReport()[0].resolve, 3);
  EXPECT_NEAR(renderer.lastReport()[0].normalOffset[0], (2.0f * 3.7320508f + 1.0f + 0.5f) / side, 1e-7f);
  Light omni = spot;
  omni.type = LIGHT_OMNI;
  expectShadowOfTheBox(true, "omni", &omni, 0.6f, 0.9f);
  EXPECT_EQ(renderer.lastReport()[0].resolve, 6);
  EXPECT_EQ(renderer.lastReport()[0].mapSide, 768u);
  EXPECT_NEAR(renderer.lastReport()[0].normalOffset[0], (4.0f + unitScale * 0.5f) / side, 1e-7f);
}

// A sun tilted towards +z (from above and behind) throws the box's shadow towards -z: the
// plane points past the box's -z side are dark, those past its +z side lit. Rows follow the
// device's order (row 0 at the top of the view, which looks at world -z).
TEST_F(SunOverBox, TiltedSunThrowsTheShadowAway) {
  const float y = 2.0f / std::sqrt(5.0f), z = 1.0f / std::sqrt(5.0f);
  sun.transform = {{1, 0, 0, 0, 0, z, -y, 0, 0, y, z, 0, 0, 0, 0, 1}};  // z axis (0, 2, 1) towards the light
  for (bool cascades : {false, true}) {
    options.cascadedShadows = cascades;
    SceneRenderContext context(options);
    context.frameBacking = &backing;
    context.lights = {&sun};
    context.shadowMaskLightCount = 1;
    ASSERT_TRUE(renderer.render(options, scene, context, backing));
    std::vector<uint8_t> texels(kSize * kSize * 4);
    cpr::Render::setOutput(&backing.shadowTextureOutputs[0]);
    ASSERT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, int32_t(kSize), int32_t(kSize)}, 0));
    int dark = 0, lit = 0;
    for (uint32_t row = 0; row < kSize; ++row)
      for (uint32_t x = 0; x < kSize; ++x) {
        const float wx = 10.0f * ndc(x) * kTan30;
        const float wz = -10.0f * -ndc(row) * kTan30;  // view y = -ndc of the row from the top; world z = -view y
        // copyOutputToMemory gives rows bottom-up.
        const uint8_t value = texels[((kSize - 1 - row) * kSize + x) * 4 + 2];
        if (std::fabs(wx) > 0.3f) continue;
        if (wz < -0.6f && wz > -0.9f) {
          ++dark;
          EXPECT_LE(value, 5) << "cascades " << cascades << " z " << wz;
        } else if (wz > 0.6f && wz < 0.9f) {
          ++lit;
          EXPECT_GE(value, 250) << "cascades " << cascades << " z " << wz;
        }
      }
    EXPECT_GT(dark, 4);
    EXPECT_GT(lit, 4);
  }
}

TEST_F(SunOverBox, SingleMapAndCascadesShadowUnderTheBoxOnly) {
  expectShadowOfTheBox(true, "single map");
  EXPECT_EQ(renderer.lastReport()[0].resolve, 0);
  expectShadowOfTheBox(false, "box casting no shadow");
  // A box the camera does not see still shadows the plane.
  records[0].invisibleToCamera = true;
  expectShadowOfTheBox(true, "box invisible to the camera");
  records[0].invisibleToCamera = false;
  options.cascadedShadows = true;
  expectShadowOfTheBox(true, "cascades");
  EXPECT_EQ(renderer.lastReport()[0].resolve, 9);
  EXPECT_TRUE(renderer.lastReport()[0].cascades);
  const std::string text = shadowReportText(renderer);
  EXPECT_NE(text.find("shadow 0 type=0 map=1536 resolve=9 texel="), std::string::npos) << text;
  EXPECT_NE(text.find("\ncascades "), std::string::npos) << text;
}

}  // namespace
