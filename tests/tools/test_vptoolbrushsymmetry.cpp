// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The symmetry tool's frame rules without a window: the normal snapped to a world axis, the
// frame written into the settings (refused when degenerate), the handles it offers per mode, and
// the gizmo target composing an edit after the plane's world frame.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/targetsymmetry.h"
#include "tools/vptoolbrushsymmetry.h"

namespace {

using orvo::BrushSymmetrySettings;
using orvo::Vector3;
using orvo::VPToolBrushSymmetry;

TEST(BrushSymmetryTool, NormalSnapsToTheLargestAxis) {
  struct Case {
    Vector3 in, out;
  };
  const Case cases[] = {{{0.1f, -0.9f, 0.2f}, {0, -1, 0}},
                        {{-0.3f, 0.2f, 0.9f}, {0, 0, 1}},
                        {{-0.8f, 0.1f, 0.1f}, {-1, 0, 0}},
                        // A tie sets every tied axis.
                        {{0.5f, -0.5f, 0.1f}, {1, -1, 0}}};
  for (const Case& c : cases) {
    const Vector3 snapped = VPToolBrushSymmetry::snapNormal(c.in);
    EXPECT_EQ(snapped.x, c.out.x);
    EXPECT_EQ(snapped.y, c.out.y);
    EXPECT_EQ(snapped.z, c.out.z);
  }
}

struct SymmetryToolTest : ::testing::Test {
  BrushSymmetrySettings settings;
  orvo::SmartReference<VPToolBrushSymmetry> tool{new VPToolBrushSymmetry(VPToolBrushSymmetry::KIND_ALIGN)};
  void SetUp() override {
    tool->settingsSource = [this]() { return &settings; };
  }
};

TEST_F(SymmetryToolTest, PlaneFrameTakesTangentAsMirrorAxisAndNormalAsRadialAxis) {
  ASSERT_TRUE(tool->setPlaneFrame({1, 2, 3}, {0, 1, 0}, {0, 0, 1}));
  EXPECT_EQ(settings.mirrorAxis, orvo::AXIS_CUSTOM);
  Vector3 axis = settings.axis();
  EXPECT_NEAR(axis.z, 1.0f, 1e-6f);
  float pivot[4];
  settings.pivot(pivot);
  EXPECT_NEAR(pivot[0], 1.0f, 1e-5f);
  EXPECT_NEAR(pivot[1], 2.0f, 1e-5f);
  EXPECT_NEAR(pivot[2], 3.0f, 1e-5f);
  settings.mode = orvo::SYMMETRY_RADIAL;
  ASSERT_TRUE(tool->setPlaneFrame({0, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  axis = settings.axis();
  EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
}

TEST_F(SymmetryToolTest, DegenerateFramesChangeNothing) {
  const uint64_t before = settings.hash();
  // Nearly parallel (|N x T| at most 0.1), a zero tangent, and non-finite values.
  EXPECT_FALSE(tool->setPlaneFrame({0, 0, 0}, {0, 1, 0}, {0.05f, 1, 0}));
  EXPECT_FALSE(tool->setPlaneFrame({0, 0, 0}, {0, 1, 0}, {0, 0, 0}));
  EXPECT_FALSE(tool->setPlaneFrame({0, 0, 0}, {NAN, 1, 0}, {1, 0, 0}));
  EXPECT_FALSE(tool->setPlaneFrame({INFINITY, 0, 0}, {0, 1, 0}, {1, 0, 0}));
  EXPECT_EQ(settings.hash(), before);
  EXPECT_EQ(settings.mirrorAxis, orvo::AXIS_X);
}

TEST_F(SymmetryToolTest, PlaneTranslationHandleInMirrorModeOnly) {
  for (int32_t handle : {1, 2, 3, 4, 5, 6}) EXPECT_TRUE(tool->isHandleEnabled(handle)) << handle;
  for (int32_t handle : {7, 10, 11, 16, 17, 18}) EXPECT_FALSE(tool->isHandleEnabled(handle)) << handle;
  EXPECT_TRUE(tool->isHandleEnabled(12));
  settings.mode = orvo::SYMMETRY_RADIAL;
  EXPECT_FALSE(tool->isHandleEnabled(12));
}

TEST_F(SymmetryToolTest, GizmoEditFollowsTheWorldFrameAndKeepsTheBase) {
  int changes = 0;
  tool->onSettingsChanged = [&changes]() { ++changes; };
  orvo::matrix delta = orvo::matrix::identity();
  delta.m[12] = 0.5f;
  tool->getTarget()->setTransform(delta, false, false, false, "Translate");
  tool->getTarget()->setTransform(delta, false, false, false, "Translate");
  orvo::matrix frame;
  tool->getTarget()->getTransform(frame, true);
  EXPECT_NEAR(frame.m[12], 1.0f, 1e-6f);
  EXPECT_EQ(changes, 2);
  // The settings' record never lets a press off the gizmo select objects.
  EXPECT_EQ(tool->symmetrySettings().enableSelection, 0);
}

}  // namespace
