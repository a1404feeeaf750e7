// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The direction tool without a window: angles from frames always in [0, 360) (a NaN frame
// giving 0), the owner's three-float direction left without a fourth value, a disabled target
// drawing nothing, and typed angles copied to the owner under "Change Direction".
#include <gtest/gtest.h>

#include <cmath>

#include "core/actionnames.h"
#include "viewport/toolinput.h"
#include "viewport/vptooldirection.h"

namespace {

// The gizmo images and toolbar icons the tools load are let go before the device goes.
struct DirectionTool : ::testing::Test {
  void TearDown() override { orvo::releaseTransformToolResources(); }
};

using orvo::SmartReference;
using orvo::ToolTargetDirection;

TEST_F(DirectionTool, AnglesLieInAFullTurn) {
  struct Case {
    float in, out;
  };
  const Case cases[] = {{-0.5f, 359.5f}, {360.0f, 0.0f}, {725.0f, 5.0f}, {-1e-7f, 0.0f}, {NAN, 0.0f}, {INFINITY, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(ToolTargetDirection::wrapDegrees(c.in), c.out, 1e-3f) << c.in;

  float direction[4] = {1, 2, 3, 9};
  ToolTargetDirection target(nullptr, direction);
  orvo::matrix broken = orvo::matrix::identity();
  for (float& v : broken.m) v = NAN;
  target.setFromMatrix(broken);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(direction[i], 0.0f) << i;
  const float angles[3] = {20.0f, 300.0f, 10.0f};
  target.setFromMatrix(ToolTargetDirection::frameOf(angles));
  EXPECT_NEAR(direction[0], 20.0f, 1e-3f);
  EXPECT_NEAR(direction[1], 300.0f, 1e-3f);
  EXPECT_NEAR(direction[2], 10.0f, 1e-3f);
}

TEST_F(DirectionTool, ThreeFloatOwnersKeepTheirNeighbour) {
  float owner[4] = {0, 0, 0, 7};
  ToolTargetDirection target(nullptr, owner, false);
  target.setFromAngles(10, 20, 30);
  EXPECT_EQ(owner[3], 7.0f);
  target.enabled = false;
  EXPECT_TRUE(target.isEmpty());
  ToolTargetDirection none(nullptr, nullptr);
  EXPECT_TRUE(none.isEmpty());
  // An owner's own flags are read as they change.
  bool flags[2] = {false, true};
  ToolTargetDirection shared(nullptr, owner, false);
  shared.flags = flags;
  EXPECT_FALSE(shared.isEmpty());
  flags[0] = true;
  flags[1] = false;
  EXPECT_TRUE(shared.isEmpty());
  EXPECT_TRUE(shared.isLocked());
}

TEST_F(DirectionTool, DragStartsFromTheOwnersAnglesOfNow) {
  float direction[4] = {0, 0, 0, 0};
  SmartReference<ToolTargetDirection> target(new ToolTargetDirection(nullptr, direction));
  SmartReference<orvo::VPToolDirection> tool(new orvo::VPToolDirection(target));
  // The owner's own fields set Z to 90 behind the tool's back.
  direction[2] = 90.0f;
  orvo::ToolInput press;
  press.button = 0;
  tool->mouseDown(press);
  orvo::VPToolDirection::ViewBlock view;
  view.width = 320;
  view.height = 240;
  view.position = {0, 0, 4};
  const orvo::Vector3 origin{0, 0, 4};
  tool->activeHandle = 6;
  tool->dragHandle(view, origin, origin, {0.1f, 0.1f, -1}, {0.12f, 0.06f, -1});
  tool->mouseUp(orvo::ToolInput());
  EXPECT_GT(direction[2], 45.0f);
  EXPECT_LT(direction[2], 135.0f);
  EXPECT_NE(direction[2], 90.0f);
}

TEST_F(DirectionTool, TypedAnglesReachTheOwner) {
  float direction[4] = {0, 40, 50, 0};
  SmartReference<ToolTargetDirection> target(new ToolTargetDirection(nullptr, direction));
  SmartReference<orvo::VPToolDirection> tool(new orvo::VPToolDirection(target));
  EXPECT_FLOAT_EQ(*tool->numericField(4), 40.0f);
  orvo::takePendingActionName();
  *tool->numericField(3) = 30.0f;
  tool->applyUserTransform();
  EXPECT_NEAR(direction[0], 30.0f, 1e-4f);
  EXPECT_NEAR(direction[1], 40.0f, 1e-4f);
  EXPECT_NEAR(direction[2], 50.0f, 1e-4f);
  EXPECT_EQ(orvo::pendingActionName(), "Change Direction");
  orvo::ToolInput press;
  press.button = 0;
  EXPECT_FALSE(tool->mouseDown(press));
}

}  // namespace
