// The camera tools' rules that need no GPU: what the focus and centre tools refuse, the focus
// tool's aperture steps on the panel's dial and its hand-back to the Select tool, the limit
// tool's input handed to the one selected camera; and the orthonormal basis the light
// controller aims with.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/dial.h"
#include "gui/input.h"
#include "viewport/toolbar.h"
#include "scene/camerasceneobject.h"
#include "scene/transformsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "viewport/toolinput.h"
#include "viewport/vptoolcamera.h"
#include "viewport/vptoolcentercamera.h"
#include "viewport/vptoolfocus.h"
#include "viewport/vptoollightcontroller.h"
#include "viewport/vptoolfactory.h"

namespace {

using orvo::SmartReference;
using orvo::ToolInput;

TEST(CameraTools, RefusalsApertureStepsAndReturnToSelect) {
  orvo::VPToolFocus focus(nullptr);
  orvo::VPToolCenterCamera centre(nullptr);
  ToolInput input;
  input.button = 0;  // no viewport: not a scene viewport
  EXPECT_FALSE(focus.mouseDown(input));
  EXPECT_FALSE(centre.mouseDown(input));
  input.button = 2;
  EXPECT_FALSE(focus.mouseDown(input));
  input.button = 0;
  input.modifiers = 2;  // Ctrl
  EXPECT_FALSE(centre.mouseDown(input));

  // Ctrl with the left button held: each drag event with horizontal movement steps one stop,
  // never past either end.
  orvo::Dial dial;
  float fStop = 2.8f;
  dial.bindFloat(&fStop);
  dial.setStops({{"2", 2.0f}, {"2.8", 2.8f}, {"4", 4.0f}});
  dial.selectNearest(fStop);
  orvo::VPToolFocus::apertureDial = &dial;
  orvo::Input held;
  held.key(orvo::Input::KEY_CTRL).down = 1;
  held.mouse.buttons[0].down = 1;
  orvo::setHeldModifierReader([](const orvo::Input& p_input, uint8_t& r_shift, uint8_t& r_ctrl, uint8_t& r_alt) {
    r_shift = p_input.key(orvo::Input::KEY_SHIFT).down;
    r_ctrl = p_input.key(orvo::Input::KEY_CTRL).down;
    r_alt = p_input.key(orvo::Input::KEY_ALT).down;
  });
  focus.handleShortcuts(held);
  EXPECT_TRUE(focus.apertureDrag);
  const float steps[][2] = {{3, 4.0f}, {5, 4.0f}, {0, 4.0f}, {-1, 2.8f}, {-2, 2.0f}, {-9, 2.0f}};
  for (const auto& step : steps) {
    input.movementX = step[0];
    focus.mouseDrag(input);
    EXPECT_FLOAT_EQ(fStop, step[1]) << "after a drag of " << step[0];
  }
  // No hand-back after an aperture drag; after a plain click with the flag, the request for
  // the Select tool, once.
  focus.returnToSelect = 1;
  orvo::setPendingToolType(0);
  focus.mouseUp(input);
  EXPECT_EQ(orvo::getPendingToolType(), 0u);
  focus.handleShortcuts(orvo::Input());
  focus.mouseUp(input);
  EXPECT_EQ(orvo::getPendingToolType(), orvo::VPTOOL_SELECTION_ONLY);
  EXPECT_EQ(focus.returnToSelect, 0);
  orvo::setPendingToolType(0);
  focus.mouseUp(input);
  EXPECT_EQ(orvo::getPendingToolType(), 0u);
  orvo::VPToolFocus::apertureDial = nullptr;
  orvo::setHeldModifierReader(nullptr);
}

TEST(CameraTools, LimitToolDrivesTheHandlesOfTheOneSelectedCamera) {
  SmartReference<orvo::Scene> scene(new orvo::Scene(true));
  SmartReference<orvo::CameraSceneObject> camera(new orvo::CameraSceneObject(scene.get()));
  scene->addObject(camera);
  camera->setOrbitDistance(10.0f);
  camera->limits.limAng[0] = camera->limits.limAng[1] = true;
  float center[4], offset[4];
  camera->getOrbitCenter(center);
  camera->limitHandleOffset(3, offset);
  orvo::VPToolCamera tool(camera.get());
  ToolInput onHandle;
  onHandle.scene = scene.get();
  onHandle.button = 0;
  onHandle.rayOrigin = {center[0] + offset[0], center[1] + offset[1], center[2] + offset[2] + 20.0f};
  onHandle.rayDirection = {0, 0, -1};
  ToolInput away = onHandle;
  away.rayDirection = {0, 1, 0};

  // Nothing selected, or a selection that is not one camera: presses pass, nothing is hovered.
  SmartReference<orvo::SceneObject> group(new orvo::GroupSceneObject(scene.get()));
  scene->addObject(group);
  orvo::SceneOutline outline(*scene);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      outline.selectObject(camera.get(), false, false);
      outline.selectObject(group.get(), true, false);
    }
    EXPECT_FALSE(tool.mouseDown(onHandle)) << round;
    tool.mouseMove(onHandle);
    EXPECT_EQ(camera->activeLimitHandle + camera->hoveredLimitHandle, 0) << round;
  }

  outline.selectObject(camera.get(), false, false);
  tool.mouseMove(onHandle);
  EXPECT_EQ(camera->hoveredLimitHandle, 3);
  EXPECT_FALSE(camera->symmetricLimitDrag);
  ToolInput right = onHandle;
  right.button = 2;
  EXPECT_FALSE(tool.mouseDown(right));
  EXPECT_FALSE(tool.mouseDown(away));
  EXPECT_EQ(camera->activeLimitHandle, 0);
  // Ctrl pairs the handles; the press takes the handle, the release lets it go.
  ToolInput paired = onHandle;
  paired.modifiers = 2;
  EXPECT_TRUE(tool.mouseDown(paired));
  EXPECT_EQ(camera->activeLimitHandle, 3);
  EXPECT_TRUE(camera->symmetricLimitDrag);
  tool.mouseUp(paired);
  EXPECT_EQ(camera->activeLimitHandle, 0);
  tool.mouseMove(away);
  EXPECT_EQ(camera->hoveredLimitHandle, 0);
  EXPECT_FALSE(camera->symmetricLimitDrag);
}

TEST(LightController, OrthonormalBasis) {
  const float normals[][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0.6f, -0.48f, 0.64f}, {0, 1e-7f, -1}};
  for (const auto& n : normals) {
    float t[3], b[3];
    orvo::orthonormalBasis(n, t, b);
    const auto dot = [](const float* x, const float* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    EXPECT_NEAR(dot(t, t), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(b, b), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(t, b), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(t, n), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(b, n), 0.0f, 1e-5f);
    // Right-handed: t x b = n.
    EXPECT_NEAR(t[1] * b[2] - t[2] * b[1], n[0], 1e-5f);
  }
}

}  // namespace
