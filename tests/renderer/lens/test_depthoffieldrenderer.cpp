// Depth of field: the thin-lens model in scene units and the half-resolution layer size, then
// the renderer on the validated device over synthetic frames, through both sprite paths
// (geometry-shader and vertex-shader sprites): sharp planes stay sharp, a bright point spreads
// to the thin-lens circle, the alpha call keeps alpha in 0..1, a focus at the focal length
// writes only numbers, and disabled modes leave the frame alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/eventqueue.h"
#include "gpufixture.h"
#include "lenstargets.h"
#include "renderer/depthoffieldrenderer.h"
#include "render/scenerenderoptions.h"
#include "resource/resource.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"

using namespace orvo;
using lenstest::Frame;

namespace {

TEST(DepthOfFieldLens, ModelInSceneUnits) {
  SceneRenderOptions options;
  options.fieldOfView = 45.0f;
  DepthOfFieldLens lens = depthOfFieldLens(options, 1);  // centimetres
  EXPECT_FLOAT_EQ(lens.millimetre, 0.1f);
  EXPECT_NEAR(lens.focalLength, 2.897f, 0.001f);
  EXPECT_FLOAT_EQ(lens.sensorHeight, 2.4f);
  EXPECT_FLOAT_EQ(lens.focus, 10.0f);
  EXPECT_FLOAT_EQ(lens.K, lens.focalLength * lens.focalLength / ((lens.focalLength - 10.0f) * options.fStop));

  // The physical lens's own field of view wins when set; sticky focus replaces the focus.
  options.lensFieldOfView = 90.0f;
  options.stickyFocus = true;
  options.stickyFocusDistance = 3.0f;
  lens = depthOfFieldLens(options, 2);
  EXPECT_NEAR(lens.focalLength, 0.012f, 1e-6f);
  EXPECT_FLOAT_EQ(lens.focus, 3.0f);
  // Unknown unit indices count as metres.
  EXPECT_FLOAT_EQ(depthOfFieldLens(options, 42).millimetre, 0.001f);
  EXPECT_FLOAT_EQ(depthOfFieldLens(options, 4).millimetre, float(0.001 / 0.0254));
}

// The signed circle: positive in front of the focus plane, negative behind, 0 on it, the
// clamp at the sensor height for far points, a far end for distance 0, and numbers only when
// the focus sits at the focal length (infinite K) or the f-number is 0.
TEST(DepthOfFieldLens, CircleOfConfusion) {
  SceneRenderOptions options;
  options.focusDistance = 2.0f;
  options.fStop = 2.0f;
  const DepthOfFieldLens lens = depthOfFieldLens(options, 2);
  const float f = lens.focalLength;
  const auto thinLens = [&](float d) { return f * f * std::fabs(d - 2.0f) / (2.0f * d * (2.0f - f)); };
  EXPECT_NEAR(lens.circleOfConfusion(1.0f), thinLens(1.0f), 1e-7f);
  EXPECT_NEAR(lens.circleOfConfusion(8.0f), -thinLens(8.0f), 1e-7f);
  EXPECT_EQ(lens.circleOfConfusion(2.0f), 0.0f);
  EXPECT_NEAR(lens.circleOfConfusion(0.0f), lens.K, 1e-7f);

  for (float fStop : {2.0f, 0.0f}) {
    SceneRenderOptions degenerate;
    degenerate.fStop = fStop;
    DepthOfFieldLens atFocal = depthOfFieldLens(degenerate, 2);
    if (fStop != 0.0f) {
      degenerate.focusDistance = atFocal.focalLength;
      atFocal = depthOfFieldLens(degenerate, 2);
    }
    EXPECT_TRUE(std::isinf(atFocal.K)) << fStop;
    EXPECT_EQ(atFocal.inverseK, 0.0f);
    for (float d : {0.0f, 0.001f, atFocal.focus, 1.0f, 1000.0f}) {
      const float c = atFocal.circleOfConfusion(d);
      EXPECT_TRUE(std::isfinite(c)) << d;
      EXPECT_LE(std::fabs(c), atFocal.sensorHeight) << d;
    }
  }
}

TEST(DepthOfFieldLens, LayerSizeAndEnabling) {
  const uint32_t sizes[][2] = {{1920, 960}, {1080, 540}, {1, 4}, {64, 32}, {100, 52}, {101, 52}};
  for (const auto& size : sizes) EXPECT_EQ(depthOfFieldLayerSize(size[0]), size[1]) << size[0];

  struct Case {
    int32_t mode;
    bool rayTracing;
    bool enabled;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, false, true}, Case{1, true, true}, Case{2, false, true},
                        Case{2, true, false}, Case{3, false, false}}) {
    SceneRenderOptions options;
    options.depthOfFieldMode = c.mode;
    options.rayTracing = c.rayTracing;
    EXPECT_EQ(DepthOfFieldRenderer::isEnabled(options), c.enabled) << c.mode << " " << c.rayTracing;
  }
}

// The GPU passes, parameterised by the sprite path (true: vertex-shader sprites).
class DepthOfFieldRender : public cprtest::GpuTest, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr uint32_t kSize = 128;

  void SetUp() override {
    GpuTest::SetUp();
    scene = SmartReference<Scene>(new Scene(false));
    if (scene->document) scene->document->sceneUnits = 2;
    options.width = options.height = kSize;
    options.depthOfFieldMode = 1;
    options.fieldOfView = 45.0f;
    options.fStop = 1.0f;
    options.focusDistance = 0.2f;
    renderer = std::make_unique<DepthOfFieldRenderer>(GetParam());
    if (!cpr::Render::getPlatformInfo().geometryShaderSupport) {
      ASSERT_TRUE(renderer->vertexSprites());
    }
  }
  void TearDown() override {
    cpr::Render::setShader(nullptr);
    renderer.reset();
    scene = nullptr;
    discardEvents();
    releaseAllResources();
    GpuTest::TearDown();
  }

  static Frame blank(float p_value = 0.0f) {
    Frame frame;
    frame.width = frame.height = kSize;
    frame.rgba.assign(size_t(kSize) * kSize * 4, p_value);
    for (size_t i = 3; i < frame.rgba.size(); i += 4) frame.rgba[i] = 1.0f;
    return frame;
  }

  // Runs the colour call (and the alpha call when asked) and reads the frame back.
  Frame run(const Frame& p_frame, const std::vector<float>& p_distances, bool p_alpha = false) {
    lenstest::Target target;
    EXPECT_TRUE(target.create(p_frame, p_distances));
    renderer->render(*scene, options, &target.color, &target.depth, &target.output, nullptr, nullptr, 1.0f);
    if (p_alpha)
      renderer->render(*scene, options, &target.color, &target.depth, &target.output, &target.copy,
                       &target.copyOutput, 1.0f);
    return target.read();
  }

  // The thin-lens circle of a point at p_distance, in pixels of the frame's height.
  float thinLensPixels(float p_distance) const {
    const DepthOfFieldLens lens = depthOfFieldLens(options, 2);
    const float f = lens.focalLength, s = lens.focus;
    return f * f * std::fabs(p_distance - s) / (options.fStop * p_distance * (s - f)) / lens.sensorHeight *
           float(kSize);
  }

  SmartReference<Scene> scene;
  SceneRenderOptions options;
  std::unique_ptr<DepthOfFieldRenderer> renderer;
};

float luminance(const float* p_rgba) { return 0.2126f * p_rgba[0] + 0.7152f * p_rgba[1] + 0.0722f * p_rgba[2]; }

// Sum of squared forward differences of luminance inside columns [x0, x1).
double gradientEnergy(const Frame& p_frame, uint32_t p_x0, uint32_t p_x1) {
  double energy = 0.0;
  for (uint32_t y = 0; y + 1 < p_frame.height; ++y)
    for (uint32_t x = p_x0; x + 1 < p_x1; ++x) {
      const double v = luminance(p_frame.at(x, y));
      const double dx = luminance(p_frame.at(x + 1, y)) - v, dy = luminance(p_frame.at(x, y + 1)) - v;
      energy += dx * dx + dy * dy;
    }
  return energy;
}

// Left half: a checker on the focus plane; right half: the same checker far behind it.
TEST_P(DepthOfFieldRender, FocusPlaneStaysSharpAndTheBackgroundBlurs) {
  Frame frame = blank();
  std::vector<float> distances(size_t(kSize) * kSize);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      const float value = ((x / 4 + y / 4) % 2) ? 0.9f : 0.1f;
      float* pixel = frame.at(x, y);
      pixel[0] = value;
      pixel[1] = value * 0.5f;
      pixel[2] = 1.0f - value;
      distances[size_t(y) * kSize + x] = x < kSize / 2 ? options.focusDistance : 5.0f;
    }
  const Frame result = run(frame, distances);
  ASSERT_TRUE(lenstest::allFinite(result));
  const uint32_t half = kSize / 2;
  EXPECT_GE(gradientEnergy(result, 0, half - 2), 0.9 * gradientEnergy(frame, 0, half - 2));
  EXPECT_LT(gradientEnergy(result, half + 12, kSize), 0.3 * gradientEnergy(frame, half + 12, kSize));
}

// A 2 x 2 bright point out of focus on a black background: behind the focus plane on a plane
// at its own distance, in front of it on such a plane, and in front of it with nothing behind
// (distance 0, the far end). The light's second moment about the point gives the disc's
// diameter (E[r^2] = R^2 / 2 for a uniform disc), which must match the thin-lens circle within
// 20 %, with the light kept: a near point leaves its own pixels to what lies behind it.
TEST_P(DepthOfFieldRender, PointSpreadsToTheThinLensCircle) {
  const float cases[][2] = {{1.0f, 1.0f}, {0.12f, 0.12f}, {0.12f, 0.0f}};
  for (const auto& distances : cases) {
    const float distance = distances[0], background = distances[1];
    Frame frame = blank();
    const uint32_t c = kSize / 2;
    std::vector<float> depth(size_t(kSize) * kSize, background);
    for (uint32_t y = c; y < c + 2; ++y)
      for (uint32_t x = c; x < c + 2; ++x) {
        frame.at(x, y)[0] = frame.at(x, y)[1] = frame.at(x, y)[2] = 50.0f;
        depth[size_t(y) * kSize + x] = distance;
      }
    const Frame result = run(frame, depth);
    ASSERT_TRUE(lenstest::allFinite(result));
    double energy = 0.0, moment = 0.0;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const double v = luminance(result.at(x, y));
        const double dx = x + 0.5 - c, dy = y + 0.5 - c;
        energy += v;
        moment += v * (dx * dx + dy * dy);
      }
    const double expected = thinLensPixels(distance);
    ASSERT_GT(expected, 12.0);
    const double diameter = 2.0 * std::sqrt(2.0 * moment / energy);
    EXPECT_NEAR(diameter, expected, 0.2 * expected) << "distance " << distance << " background " << background;
    EXPECT_NEAR(energy, 4.0 * 50.0, 0.2 * 4.0 * 50.0) << "distance " << distance << " background " << background;
  }
}

// The same point far in front of the focus plane with nothing behind it (the near layer, laid
// over the frame by its summed weight) through each built-in aperture shape passes on the same
// light: each sprite's weight follows the shape's own area, not the disc's (spread by the disc's
// area, the pentagon passed on 36 % less). What is left between shapes comes from the sprites
// reading the shape at full size over a few texels.
TEST_P(DepthOfFieldRender, EveryApertureShapeKeepsThePointsLight) {
  Frame frame = blank();
  const uint32_t c = kSize / 2;
  std::vector<float> depth(size_t(kSize) * kSize, 0.0f);
  for (uint32_t y = c; y < c + 2; ++y)
    for (uint32_t x = c; x < c + 2; ++x) {
      frame.at(x, y)[0] = frame.at(x, y)[1] = frame.at(x, y)[2] = 50.0f;
      depth[size_t(y) * kSize + x] = 0.12f;
    }
  for (const char* shape : {"Circle", "Hexagon", "Pentagon"}) {
    ASSERT_TRUE(options.aperture.set(std::string("data/texture/aperture/") + shape + ".zpic", false)) << shape;
    const Frame result = run(frame, depth);
    double energy = 0.0;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) energy += luminance(result.at(x, y));
    EXPECT_NEAR(energy, 4.0 * 50.0, 0.1 * 4.0 * 50.0) << shape;
  }
  options.aperture = ApertureTexture(nullptr);
}

// A flat frame blurred to the largest circle (a wide-open lens: sprites of half the frame's
// height, thousands over every pixel), all behind the focus plane and all in front of it, keeps
// its colour everywhere: the layers' sums of tiny weights must not stall and tint the frame
// (summed in half floats the far layer came out 37 % brighter in the middle).
TEST_P(DepthOfFieldRender, FlatFrameKeepsItsColourAtTheLargestBlur) {
  const float colour[3] = {2.5f, 0.8f, 0.15f};
  Frame frame = blank();
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x)
      for (int k = 0; k < 3; ++k) frame.at(x, y)[k] = colour[k];
  options.fStop = 0.1f;
  for (float distance : {5.0f, 0.05f}) {
    ASSERT_GT(std::fabs(depthOfFieldLens(options, 2).circleOfConfusion(distance)),
              0.99f * depthOfFieldLens(options, 2).sensorHeight);
    const Frame result = run(frame, std::vector<float>(size_t(kSize) * kSize, distance));
    ASSERT_TRUE(lenstest::allFinite(result));
    double worst = 0.0, mean[3] = {0, 0, 0};
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x)
        for (int k = 0; k < 3; ++k) {
          const double v = result.at(x, y)[k];
          mean[k] += v / (double(kSize) * kSize);
          worst = std::max(worst, std::fabs(v / colour[k] - 1.0));
        }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(mean[k], colour[k], 0.005 * colour[k]) << distance << " channel " << k;
    EXPECT_LT(worst, 0.02) << "distance " << distance;
  }
}

// Alpha 1 inside a disc and 0 outside, all far out of focus: the colour call leaves alpha
// bit for bit; the alpha call blurs it and keeps it within 0..1.
TEST_P(DepthOfFieldRender, AlphaCallKeepsAlphaInRange) {
  Frame frame = blank(0.5f);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      const float dx = x + 0.5f - 64.0f, dy = y + 0.5f - 64.0f;
      frame.at(x, y)[3] = dx * dx + dy * dy < 400.0f ? 1.0f : 0.0f;
    }
  const std::vector<float> distances(size_t(kSize) * kSize, 5.0f);
  const Frame colourOnly = run(frame, distances);
  for (size_t i = 3; i < frame.rgba.size(); i += 4) ASSERT_EQ(colourOnly.rgba[i], frame.rgba[i]) << i;

  const Frame both = run(frame, distances, true);
  uint32_t partial = 0;
  for (size_t i = 3; i < both.rgba.size(); i += 4) {
    ASSERT_TRUE(both.rgba[i] >= 0.0f && both.rgba[i] <= 1.0f) << i << " " << both.rgba[i];
    if (both.rgba[i] > 0.05f && both.rgba[i] < 0.95f) ++partial;
  }
  EXPECT_GT(partial, 200u);
  EXPECT_GT(both.at(64, 64)[3], 0.9f);
  EXPECT_LT(both.at(2, 2)[3], 0.05f);
}

// A focus at the focal length (infinite K) or an f-number of 0 blurs everything to the clamp
// and writes numbers only, colour and alpha.
TEST_P(DepthOfFieldRender, FocusAtTheFocalLengthWritesNumbers) {
  Frame frame = blank(0.25f);
  frame.at(10, 10)[0] = 100.0f;
  std::vector<float> distances(size_t(kSize) * kSize, 3.0f);
  for (size_t i = 0; i < distances.size(); i += 7) distances[i] = 0.0f;
  const float focal = depthOfFieldLens(options, 2).focalLength;
  for (float fStop : {1.0f, 0.0f}) {
    options.fStop = fStop;
    options.focusDistance = fStop != 0.0f ? focal : 1.0f;
    distances[5] = options.focusDistance;
    const Frame result = run(frame, distances, true);
    EXPECT_TRUE(lenstest::allFinite(result)) << fStop;
  }
}

// Mode 0, and mode 2 while ray tracing, draw nothing.
TEST_P(DepthOfFieldRender, DisabledModesLeaveTheFrame) {
  Frame frame = blank(0.3f);
  frame.at(64, 64)[1] = 20.0f;
  const std::vector<float> distances(size_t(kSize) * kSize, 5.0f);
  for (int32_t mode : {0, 2}) {
    options.depthOfFieldMode = mode;
    options.rayTracing = true;
    const Frame result = run(frame, distances, true);
    EXPECT_EQ(result.rgba, lenstest::asStored(frame).rgba) << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(SpritePaths, DepthOfFieldRender, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p_info) {
                           return p_info.param ? std::string("VertexSprites") : std::string("GeometrySprites");
                         });

}  // namespace
