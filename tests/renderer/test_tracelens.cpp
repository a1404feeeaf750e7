// The lens a camera trace sees, from the camera's depth-of-field settings: the physical lens of
// a 24 mm-high film frame for the field of view, converted to scene units and halved by the
// f-number; the focus, aspect and rotation; the circle told apart by its path alone; and no
// aperture (never NaN) from an f-number, field of view or unit that cannot make one.
#include <gtest/gtest.h>

#include <cmath>

#include "render/scenerenderoptions.h"
#include "renderer/tracelens.h"

namespace {

using namespace orvo;

SceneRenderOptions lensOptions() {
  SceneRenderOptions options;
  options.fStop = 2.8f;
  options.lensFieldOfView = 45.0f;
  options.focusDistance = 3.0f;
  return options;
}

TEST(TraceLens, PhysicalLensInSceneUnits) {
  SceneRenderOptions options = lensOptions();
  EXPECT_NEAR(traceFocalLengthMm(options), 28.97, 0.005);
  // Metres, centimetres, millimetres, inches; a unit past the table counts as metres.
  const struct {
    int32_t unit;
    double radius;
  } units[] = {{2, 0.005174}, {1, 0.5174}, {0, 5.174}, {4, 0.005174 / 0.0254}, {9, 0.005174}};
  for (const auto& u : units) {
    const TraceLensParams lens = computeTraceLensParams(options, u.unit, nullptr, nullptr);
    EXPECT_NEAR(lens.lens[0], u.radius, u.radius * 2e-4) << "unit " << u.unit;
  }
  // The lens field of view 0 means the camera's own.
  options.lensFieldOfView = 0.0f;
  options.fieldOfView = 45.0f;
  EXPECT_NEAR(computeTraceLensParams(options, 2, nullptr, nullptr).lens[0], 0.005174, 1e-6);
}

TEST(TraceLens, FocusAspectRotationAndTheCircle) {
  SceneRenderOptions options = lensOptions();
  options.apertureRatio = 2.0f;
  options.apertureRotation = 90.0f;
  TraceLensParams lens = computeTraceLensParams(options, 2, nullptr, nullptr);
  EXPECT_FLOAT_EQ(lens.lens[1], 3.0f);
  EXPECT_FLOAT_EQ(lens.lens[2], 0.5f);
  EXPECT_NEAR(lens.rotationCos, 0.0f, 1e-6);
  EXPECT_NEAR(lens.rotationSin, 1.0f, 1e-6);
  options.stickyFocus = true;
  options.stickyFocusDistance = -4.0f;  // a negative distance focuses at 0
  EXPECT_FLOAT_EQ(computeTraceLensParams(options, 2, nullptr, nullptr).lens[1], 0.0f);
  options.aperture.path = "data/texture/aperture/Circle.zpic";
  EXPECT_EQ(computeTraceLensParams(options, 2, nullptr, nullptr).circularAperture, 1);
  options.aperture.path = "data/texture/aperture/Circle2.zpic";  // the same image under another name
  EXPECT_EQ(computeTraceLensParams(options, 2, nullptr, nullptr).circularAperture, 0);
}

TEST(TraceLens, NoApertureWithoutALens) {
  const struct {
    float fStop, fov;
    int32_t unit;
  } cases[] = {{0.0f, 45.0f, 2}, {-1.0f, 45.0f, 2}, {2.8f, 0.0f, 2}, {2.8f, -30.0f, 2},
               {2.8f, 180.0f, 2}, {2.8f, 45.0f, -1}, {2.8f, NAN, 2}};
  for (const auto& c : cases) {
    SceneRenderOptions options = lensOptions();
    options.fStop = c.fStop;
    options.lensFieldOfView = c.fov;
    options.fieldOfView = c.fov;
    options.aperture.path = "data/texture/aperture/Circle.zpic";
    const TraceLensParams lens = computeTraceLensParams(options, c.unit, nullptr, nullptr);
    EXPECT_EQ(lens.lens[0], 0.0f) << c.fStop << " " << c.fov << " " << c.unit;
    EXPECT_FALSE(std::isnan(lens.lens[0]));
    if (!(c.fStop > 0.0f)) {
      EXPECT_EQ(lens.lens[1], 0.0f);
      EXPECT_EQ(lens.lens[2], 0.0f);
      EXPECT_EQ(lens.rotationCos, 0.0f);
      EXPECT_EQ(lens.circularAperture, 0);
    }
  }
}

}  // namespace
