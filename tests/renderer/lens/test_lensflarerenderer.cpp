// Lens flare: the lens records, bounce list, ghost list and index pattern against the lens
// prescription; the flare intensity per light type; then the trace and ghost passes on the
// validated device: ghosts of a light in view are added away from it along the line through
// the frame's centre, and lights that must not flare leave the frame bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "core/eventqueue.h"
#include "cpr/buffer.h"
#include "gpufixture.h"
#include "lenstargets.h"
#include "render/light.h"
#include "render/scenerenderoptions.h"
#include "renderer/lensflarerenderer.h"
#include "resource/resource.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"

using namespace orvo;
using lenstest::Frame;

namespace {

TEST(LensTables, InterfaceRecords) {
  LensInterface records[kLensSurfaceCount];
  buildLensInterfaces(records);
  // The rear flat surface sits 5 mm before the image plane; the last glass 39.683 mm before it.
  EXPECT_FLOAT_EQ(lensSurfaceZ(28), 5.0f);
  EXPECT_FLOAT_EQ(records[28].center[2], 5.0f);
  EXPECT_FLOAT_EQ(lensSurfaceZ(27), 44.683f);
  EXPECT_FLOAT_EQ(records[27].center[2], 44.683f + 50.194f);
  EXPECT_FLOAT_EQ(records[27].indexFront, 1.80454f);
  EXPECT_FLOAT_EQ(records[27].indexBehind, 1.0f);
  EXPECT_FLOAT_EQ(records[0].indexFront, 1.0f);
  EXPECT_FLOAT_EQ(records[0].indexBehind, 1.603f);
  EXPECT_NEAR(lensSurfaceZ(0), 203.559f, 1e-4f);
  EXPECT_FLOAT_EQ(records[14].semiAperture, 7.0f);
  EXPECT_FLOAT_EQ(records[5].coating, 544e-7f);
  for (uint32_t i = 0; i < kLensSurfaceCount; ++i) {
    EXPECT_EQ(records[i].flat, (i == 14 || i == 28) ? 1 : 0) << i;
    EXPECT_EQ(records[i].center[0], 0.0f);
    EXPECT_EQ(records[i].center[1], 0.0f);
    // Each surface's front medium is the previous surface's back medium.
    if (i > 0) {
      EXPECT_EQ(records[i].indexFront, records[i - 1].indexBehind) << i;
    }
  }
  // The byte layout the trace shader reads: 9 words, the flag in the low byte of the last.
  uint8_t bytes[36];
  std::memcpy(bytes, &records[14], 36);
  float radius;
  std::memcpy(&radius, bytes + 20, 4);
  EXPECT_EQ(radius, 3.0f);
  EXPECT_EQ(bytes[32], 1);
  EXPECT_EQ(bytes[33] | bytes[34] | bytes[35], 0);
}

TEST(LensTables, BouncesGhostsAndIndexPattern) {
  uint32_t bounces[kLensBounceCount];
  buildLensBounces(bounces);
  EXPECT_EQ(bounces[0], 0x00020001u);
  EXPECT_EQ(bounces[25], (27u << 16) | 1u);
  EXPECT_EQ(bounces[26], (3u << 16) | 2u);
  EXPECT_EQ(bounces[kLensBounceCount - 1], (28u << 16) | 27u);
  std::set<uint32_t> unique(bounces, bounces + kLensBounceCount);
  EXPECT_EQ(unique.size(), size_t(kLensBounceCount));
  for (uint32_t pair : bounces) {
    EXPECT_GE(pair & 0xFFFF, 1u);
    EXPECT_LT(pair & 0xFFFF, pair >> 16);
  }

  const uint32_t(&ghosts)[kLensGhostCount] = lensGhostBounces();
  EXPECT_EQ(ghosts[0], 12u);
  EXPECT_EQ(ghosts[kLensGhostCount - 1], 349u);
  for (uint32_t i = 1; i < kLensGhostCount; ++i) EXPECT_LT(ghosts[i - 1], ghosts[i]);

  uint32_t indices[kLensGhostIndexCount];
  buildLensGhostIndices(indices);
  const uint32_t first[6] = {16, 0, 1, 1, 17, 16};
  const uint32_t last[6] = {254, 238, 239, 239, 255, 254};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(indices[i], first[i]);
    EXPECT_EQ(indices[kLensGhostIndexCount - 6 + i], last[i]);
  }
  // Every quad of the grid twice-covered by its two triangles, every grid point used.
  std::set<uint32_t> used(indices, indices + kLensGhostIndexCount);
  EXPECT_EQ(used.size(), 256u);
}

TEST(LensTables, FlareIntensityPerLight) {
  struct Case {
    int32_t type;
    float x;
    double metresPerUnit;
    float expected;
  };
  const float camera[3] = {0.0f, 0.0f, 0.0f};
  // strength 0.5 x options 2 x 10 = 10; brightness 2.
  for (const Case& c : {Case{LIGHT_DIRECTIONAL, 4.0f, 1.0, 10.0f * 2.0f * 0.35f}, Case{LIGHT_OMNI, 2.0f, 1.0, 5.0f},
                        Case{LIGHT_SPOT, 200.0f, 0.01, 5.0f}, Case{LIGHT_OMNI, 0.0f, 1.0, 0.0f}}) {
    Light light;
    light.type = c.type;
    light.brightness = 2.0f;
    light.lensFlareStrength = 0.5f;
    light.transform.m[12] = c.x;
    EXPECT_NEAR(lensFlareIntensity(light, 2.0f, camera, c.metresPerUnit), c.expected, 1e-5f) << c.type << " " << c.x;
  }
}

class LensFlareRender : public cprtest::GpuTest {
 protected:
  static constexpr uint32_t kWidth = 128;
  static constexpr uint32_t kHeight = 96;

  void SetUp() override {
    GpuTest::SetUp();
    scene = SmartReference<Scene>(new Scene(false));
    if (scene->document) scene->document->sceneUnits = 2;
    options.width = kWidth;
    options.height = kHeight;
    renderer = std::make_unique<LensFlareRenderer>();
  }
  void TearDown() override {
    for (const SmartReference<Light>& light : lights) scene->removeLight(light.get());
    cpr::Render::setShader(nullptr);
    cpr::Render::setVertexLayout(nullptr);
    renderer.reset();
    scene = nullptr;
    discardEvents();
    releaseAllResources();
    GpuTest::TearDown();
  }

  Light& addLight(float p_x, float p_y, float p_z) {
    SmartReference<Light> light(new Light());
    light->lensFlare = true;
    light->brightness = 20.0f;
    light->transform.m[12] = p_x;
    light->transform.m[13] = p_y;
    light->transform.m[14] = p_z;
    scene->addLight(light.get());
    lights.push_back(light);
    return *light;
  }

  // The frame after the flare pass over a grey frame; p_distance fills the depth texture.
  Frame run(float p_distance = 0.0f) {
    Frame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.rgba.assign(size_t(kWidth) * kHeight * 4, 0.1f);
    lenstest::Target target;
    EXPECT_TRUE(target.create(frame, std::vector<float>(size_t(kWidth) * kHeight, p_distance)));
    cpr::Render::setOutput(&target.output);
    renderer->render(*scene, options, &target.depth);
    return target.read();
  }

  SmartReference<Scene> scene;
  SceneRenderOptions options;
  std::unique_ptr<LensFlareRenderer> renderer;
  std::vector<SmartReference<Light>> lights;
};

// A light to the right of the centre, on the frame's horizontal midline: ghosts add light
// (never remove any) away from the light's own pixel, and every traced ghost is mirror
// symmetric about the plane through the lens axis and the light, as a lens symmetric about
// its axis must trace it: the centroid of each ghost's image lies on the horizontal axis.
TEST_F(LensFlareRender, GhostsOfALightInView) {
  addLight(0.8f, 0.0f, -3.0f);
  const Frame base = run(5.0f);  // every surface lies behind the light: not hidden
  ASSERT_EQ(renderer->lastTracedLights(), 1u);
  ASSERT_TRUE(lenstest::allFinite(base));
  float screen[3];
  options.projectToScreen(0.8f, 0.0f, -3.0f, 1.0f, screen);
  ASSERT_GT(screen[0], kWidth * 0.6f);
  const float lightX = screen[0], lightY = float(kHeight) - screen[1];
  double away = 0.0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float* pixel = base.at(x, y);
      for (int k = 0; k < 3; ++k) ASSERT_GE(pixel[k], 0.1f - 1e-3f) << x << "," << y;
      if (std::hypot(x - lightX, y - lightY) > 16.0f) away += pixel[0] + pixel[1] + pixel[2] - 0.3;
    }
  EXPECT_GT(away, 1.0);

  // The trace's records of the drawn ghosts.
  cpr::Buffer& buffer = const_cast<cpr::Buffer&>(renderer->ghostVertexBuffer());
  const float* records = static_cast<const float*>(buffer.map(cpr::BUFFER_MAP_READ));
  ASSERT_NE(records, nullptr);
  uint32_t lit = 0;
  for (uint32_t ghost : lensGhostBounces()) {
    double weight = 0.0, cy = 0.0, extent = 0.0;
    for (uint32_t v = 0; v < 256; ++v) {
      const float* r = records + (size_t(ghost) * 256 + v) * 12;
      for (int k = 0; k < 12; ++k) ASSERT_TRUE(std::isfinite(r[k])) << ghost << " " << v;
      const double w = r[4] + r[5] + r[6];
      if (r[7] >= 1.0f || w <= 0.0) continue;
      weight += w;
      cy += w * r[1];
      extent = std::max(extent, double(std::hypot(r[0], r[1])));
    }
    if (weight <= 0.0) continue;
    ++lit;
    EXPECT_LT(std::fabs(cy / weight), 1e-3 * extent + 1e-5) << "ghost " << ghost;
  }
  buffer.unmap();
  EXPECT_EQ(lit, kLensGhostCount);
}

// Lights that must not flare leave the frame bit for bit.
TEST_F(LensFlareRender, LightsThatDoNotFlare) {
  struct Case {
    const char* name;
    float z;
    float strength;
    uint32_t viewMode;
    float distance;  // of every pixel in the depth texture
  };
  const Case cases[] = {{"behind the camera", 3.0f, 1.0f, VIEW_FULL_QUALITY, 0.0f},
                        {"strength 0", -3.0f, 0.0f, VIEW_FULL_QUALITY, 0.0f},
                        {"not the full-quality view", -3.0f, 1.0f, VIEW_DRAFT_QUALITY, 0.0f},
                        {"hidden behind a surface", -3.0f, 1.0f, VIEW_FULL_QUALITY, 1.0f}};
  Light& light = addLight(0.2f, 0.1f, -3.0f);
  for (const Case& c : cases) {
    light.transform.m[14] = c.z;
    light.lensFlareStrength = c.strength;
    options.viewMode = c.viewMode;
    const Frame frame = run(c.distance);
    for (float value : frame.rgba) ASSERT_EQ(value, frame.rgba[0]) << c.name;
    EXPECT_NEAR(frame.rgba[0], 0.1f, 1e-3f) << c.name;
  }
}

// Two flaring lights trace and draw one after the other; the options' strength of 0 keeps
// the trace but adds nothing.
TEST_F(LensFlareRender, EveryFlaringLightIsTraced) {
  addLight(0.3f, 0.2f, -3.0f);
  addLight(-0.4f, -0.1f, -4.0f);
  addLight(0.0f, 0.0f, -2.0f).lensFlare = false;
  run();
  EXPECT_EQ(renderer->lastTracedLights(), 2u);
  options.flareStrength = 0.0f;
  const Frame frame = run();
  EXPECT_EQ(renderer->lastTracedLights(), 2u);
  for (float value : frame.rgba) ASSERT_EQ(value, frame.rgba[0]);
}

}  // namespace
