// The transform tool without a window: which handle a press takes, the drag rules with their
// snapping and clamps, the scene target's multi-object frame, per-object scale, lock and undo
// labels, numeric edits, the settings panel's bindings and the pivot-editing restore rule.
// (Presses, drags, drawing and the panel through kvtool gui run: check_gui_transform.py.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/log.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/textbox.h"
#include "gui/windowregistry.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/transformsceneobject.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "gui/input.h"
#include "viewport/vptooltransformmath.h"
#include "viewport/vptooltransformsceneobjectselector.h"
#include "viewport/vptooltransformtargetscene.h"
#include "viewport/vptooltransformvariants.h"

namespace {

using orvo::GroupSceneObject;
using orvo::matrix;
using orvo::SmartReference;
using orvo::Vector3;
using orvo::VPToolTransform;

// Drives transform tools on a small scene without a window and reads the results from the objects'
// world matrices. A test adds objects, selects them and makes a tool whose target edits that
// selection; world points are projected to pixels, and the pixels become tool inputs for presses
// and drags. The selection has to be set before a gizmo size or handle position is worked out,
// since both come from the target's frame. The pivot-editing flags, the cursor lock, the pending
// action name and the settings per tool type live outside the tool, so the fixture resets them
// between tests or when a tool is made.
class TransformToolTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    scene = new orvo::Scene(true);
    // The callback captures the fixture, so TearDown puts an empty link in its place before the
    // scene is released.
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
    view = new orvo::ViewportScene();
    view->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 320.0f, 240.0f));
    // Looking at the origin from 6 units away, 30 degrees from above.
    matrix camera = matrix::identity();
    // The rotation pitches the camera down by 30 degrees; the position is then written into the
    // translation row. Height 3 is 6 x sin 30 and depth is 6 x cos 30, about 5.196, so the
    // distance to the origin is 6 and the origin projects to the middle of the view.
    orvo::rotateMatrixAboutAxis(camera, -30.0f, 0);
    camera.m[12] = 0.0f;
    camera.m[13] = 3.0f;
    camera.m[14] = 6.0f * std::cos(30.0f * 3.14159265f / 180.0f);
    scene->mainCamera->setLocalTransform(camera);
    // Both flags are static, so a test that ended with pivot editing on would hand it to the next
    // one.
    VPToolTransform::pivotEditing = false;
    VPToolTransform::pivotRestore = false;
    // Taking the name also clears it; one left by an earlier test would otherwise be read as this
    // test's label.
    orvo::takePendingActionName();
  }
  // Tools go first because they hold references to the cached handle meshes and their targets were
  // built on the raw scene pointer. The cursor is unlocked explicitly since a test may stop in the
  // middle of a capturing drag, and the general resources are released last, after the scene and
  // view have let go of theirs.
  void TearDown() override {
    tools.clear();
    orvo::releaseTransformToolResources();
    orvo::setCursorLocked(false);
    orvo::WindowRegistry::clearWindows();
    view.release();
    orvo::viewportLink() = orvo::ViewportLink();
    orvo::ViewportScene::releaseCameraScene();
    scene.release();
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }

  // Without a parent the object goes under the scene root. The returned pointer is borrowed: the
  // local reference ends with the call, and the parent keeps the object alive, so it must not be
  // used after removeChild.
  GroupSceneObject* add(const char* p_name, float p_x, float p_y, float p_z, orvo::SceneObject* p_parent = nullptr) {
    SmartReference<GroupSceneObject> object(new GroupSceneObject(scene.get()));
    object->name = p_name;
    object->transform.translation[0] = p_x;
    object->transform.translation[1] = p_y;
    object->transform.translation[2] = p_z;
    (p_parent ? p_parent : scene->getRoot())->addChild(object, false);
    return object.get();
  }
  // Replaces the whole selection. Tools read it through their target, so one already made sees the
  // new objects at its next call.
  void select(std::vector<orvo::SceneObject*> p_objects) {
    scene->selection.clear();
    for (orvo::SceneObject* object : p_objects) scene->selection.emplace_back(object);
  }
  // A tool of the mask (or a variant), activated with default settings.
  VPToolTransform& tool(VPToolTransform* p_tool) {
    // The list owns the tool until TearDown. The reference returned stays valid when the list
    // grows, because only the smart references move, not the tools.
    tools.emplace_back(p_tool);
    p_tool->setActive(true);
    // Settings belong to the tool type and outlive the tool, and they are bound by the activation,
    // hence the order. Resetting them keeps a step or a World Space choice of an earlier test out
    // of this one.
    orvo::VPToolTransformSettings& s = p_tool->settings();
    s = orvo::VPToolTransformSettings();
    return *p_tool;
  }
  VPToolTransform& full() {
    return tool(new VPToolTransform(SmartReference<VPToolTransform::Target>(new VPToolTransform::TargetScene(scene.get())),
                                    VPToolTransform::kMaskFull));
  }
  // Viewport pixel of a world point.
  orvo::Vector4 pixel(const Vector3& p_point) {
    // The w component is kept for the caller: it is negative for a point behind the eye, where x
    // and y are a mirrored projection.
    const float p[3] = {p_point.x, p_point.y, p_point.z};
    return view->worldToViewport(p);
  }
  // Builds the input as the view would for a cursor at this pixel, with its ray and camera, and
  // with button 0.
  orvo::ToolInput at(float p_x, float p_y) {
    orvo::ToolInput input;
    view->makeToolInputAt(input, p_x, p_y);
    input.button = 0;
    return input;
  }
  // Presses by hit test alone and returns the handle taken, 0 for none. No release follows, so a
  // captured cursor stays captured until mouseUp or a deactivation.
  int32_t press(VPToolTransform& r_tool, float p_x, float p_y) {
    r_tool.hitTest(at(p_x, p_y), true);
    return r_tool.activeHandle;
  }
  // World length of the gizmo at the target's pivot. Tests place their presses as fractions of it,
  // so they keep hitting the same handle whatever the camera distance. Only the camera of the
  // input is used, so the pixel does not matter.
  float size(VPToolTransform& r_tool) {
    matrix frame;
    r_tool.getTarget()->getTransform(frame, false);
    return VPToolTransform::gizmoSize(VPToolTransform::ViewBlock::fromCamera(at(0, 0).camera),
                                      {frame.m[12], frame.m[13], frame.m[14]});
  }
  // Drags from the pivot-relative pixel offset a to b in n steps.
  void drag(VPToolTransform& r_tool, float ax, float ay, float bx, float by, int n) {
    // The end points are viewport pixels passed straight to at(). Each step carries the ray of its
    // own start as the previous ray, so the steps join without gaps: 37 pixels in 5 steps run 0 to
    // 7.4, 7.4 to 14.8 and so on up to 37.
    for (int i = 1; i <= n; ++i) {
      const float t0 = float(i - 1) / n, t1 = float(i) / n;
      orvo::ToolInput previous = at(ax + (bx - ax) * t0, ay + (by - ay) * t0);
      orvo::ToolInput input = at(ax + (bx - ax) * t1, ay + (by - ay) * t1);
      input.previousRayOrigin = previous.rayOrigin;
      input.previousRayDirection = previous.rayDirection;
      r_tool.mouseDrag(input);
    }
  }

  SmartReference<orvo::Scene> scene;
  SmartReference<orvo::ViewportScene> view;
  std::vector<SmartReference<VPToolTransform>> tools;
};

TEST_F(TransformToolTest, PressesTakeTheHandleOfTheirPlace) {
  orvo::SceneObject* box = add("Box", 0, 0, 0);
  select({box});
  VPToolTransform& xfrm = full();
  const float s = size(xfrm);
  const orvo::Vector4 c = pixel({0, 0, 0});
  EXPECT_NEAR(c.x, 160.0f, 0.5f);
  // The two points lie on the same axis, either side of the 0.9 s limit: 0.95 s falls on the scale
  // cube and 0.35 s on the translation shaft.
  const orvo::Vector4 tip = pixel({0.95f * s, 0, 0});
  const orvo::Vector4 shaft = pixel({0.35f * s, 0, 0});
  struct Case {
    float x, y;
    int32_t handle;
    const char* what;
  };
  // Pixel distances from the pivot decide the first two: (5, 3) is about 5.8 away, inside 12, and
  // (14, 8) is about 16.1, between 12 and 22.
  const Case cases[] = {
      {c.x + 5, c.y + 3, 16, "within 12 px: centre"},
      {c.x + 14, c.y + 8, 18, "12-22 px: uniform scale"},
      {shaft.x, shaft.y, 1, "on the X shaft: translate X"},
      {tip.x, tip.y, 7, "beyond 0.9 s: the scale cube at the tip"},
      {c.x + 40, c.y + 100, 0, "nothing there"},
  };
  for (const Case& k : cases) EXPECT_EQ(press(xfrm, k.x, k.y), k.handle) << k.what;
  // The loop presses without releasing, and its tip case takes a handle that captures the cursor.
  // The release gives the checks below a free cursor to start from.
  xfrm.mouseUp(at(0, 0));
  EXPECT_EQ(press(xfrm, shaft.x, shaft.y), 1);
  EXPECT_FALSE(orvo::isCursorLocked()) << "the translate axis does not capture the cursor";
  EXPECT_EQ(press(xfrm, tip.x, tip.y), 7);
  EXPECT_TRUE(orvo::isCursorLocked()) << "a scale axis captures it";
  xfrm.mouseUp(at(0, 0));
  EXPECT_FALSE(orvo::isCursorLocked());
  // A tool switched away in the middle of a drag (a tool shortcut) never gets the release.
  EXPECT_EQ(press(xfrm, tip.x, tip.y), 7);
  // Deactivation has to do the work of the missing release: free the cursor and drop the active
  // handle, or the next activation would begin inside the old drag.
  xfrm.setActive(false);
  EXPECT_FALSE(orvo::isCursorLocked()) << "the switch gives the cursor back";
  EXPECT_FALSE(orvo::isCursorHidden());
  EXPECT_EQ(xfrm.activeHandle, 0);
  xfrm.setActive(true);

  VPToolTransform& rot = tool(new orvo::VPToolRotationOnly(SmartReference<VPToolTransform::Target>(
      new VPToolTransform::TargetScene(scene.get()))));
  // The ring is a band around the pivot: 90, 97 and 104 pixels all hit it, 110 no longer does. The
  // last check only excludes handle 17, since another handle may lie there.
  for (float d : {90.0f, 97.0f, 104.0f}) EXPECT_EQ(press(rot, c.x - d, c.y), 17) << d << " px: view ring";
  rot.mouseUp(at(0, 0));
  EXPECT_NE(press(rot, c.x - 110, c.y), 17);

  for (int ring = 4; ring <= 6; ++ring) {
    ASSERT_TRUE(rot.handleMeshes[ring]);
    // Comparing pointers, not contents: both tools must hold the same mesh object for each of the
    // rings 4 to 6.
    EXPECT_EQ(rot.handleMeshes[ring].get(), xfrm.handleMeshes[ring].get()) << "tools share the cached ring meshes";
  }

  VPToolTransform& slct = tool(new orvo::VPToolSelectionOnly(SmartReference<VPToolTransform::Target>(
      new VPToolTransform::TargetScene(scene.get()))));
  for (const Case& k : cases) EXPECT_EQ(press(slct, k.x, k.y), 0) << "selection tool: " << k.what;

  select({});
  EXPECT_EQ(press(xfrm, c.x + 5, c.y), 0) << "an empty target hits nothing";
}

// A pivot behind the eye draws no gizmo (its handles are clipped away), and nothing of it is hit:
// the centre, uniform-scale and view-ring presses at the pivot's mirrored projection go to the
// selection instead of dragging the unseen object.
// The frame a view renders at Low resolution has half a pixel per GUI unit: the gizmo drawn
// into it has the size its presses are hit with, as at Standard.
TEST_F(TransformToolTest, TheGizmoIsDrawnAsLargeAsItIsHitAtEveryResolution) {
  orvo::SceneObject* box = add("Box", 0, 0, 0);
  select({box});
  VPToolTransform& xfrm = full();
  const float hit = size(xfrm);
  // Resolution 0 renders 120 lines for a view 240 units high, so one frame pixel covers two units.
  // A size taken from frame pixels alone would differ by a factor of two between the drawn gizmo
  // and the one that is hit.
  for (int32_t resolution : {0, 1}) {
    view->resolution = resolution;
    orvo::SceneRenderOptions options;
    float fx = 1.0f, fy = 1.0f;
    ASSERT_TRUE(view->buildFrameOptions(options, fx, fy));
    EXPECT_EQ(options.height, resolution == 0 ? 120u : 240u);
    const float drawn = VPToolTransform::gizmoSize(VPToolTransform::ViewBlock::fromCamera(options), {0, 0, 0});
    // The tolerance is relative, one part in ten thousand of the size used for hits.
    EXPECT_NEAR(drawn, hit, 1e-4f * hit) << "resolution " << resolution;
  }
}

TEST_F(TransformToolTest, APivotBehindTheEyeHitsNothing) {
  // The camera stands at about (0, 3, 5.2) and looks towards lower z, so a pivot at z 10 is behind
  // it.
  orvo::SceneObject* box = add("Box", 0, 4, 10);
  select({box});
  VPToolTransform& xfrm = full();
  const orvo::Vector4 c = pixel({0, 4, 10});
  // These three conditions guard the test itself: were the point in front of the eye or its
  // projection outside the view, a miss would prove nothing about clipping.
  ASSERT_LT(c.w, 0.0f) << "behind the camera";
  ASSERT_GT(c.y, 0.0f);
  ASSERT_LT(c.y, 240.0f) << "its mirrored projection lies in the view";
  // The offsets 2, 15 and 97 pixels would take the centre, uniform-scale and view-ring handles if
  // the pivot were in front of the camera.
  EXPECT_EQ(press(xfrm, c.x + 2, c.y), 0) << "centre";
  EXPECT_EQ(press(xfrm, c.x + 15, c.y), 0) << "uniform scale";
  VPToolTransform& rot = tool(new orvo::VPToolRotationOnly(SmartReference<VPToolTransform::Target>(
      new VPToolTransform::TargetScene(scene.get()))));
  EXPECT_EQ(press(rot, c.x + 97, c.y), 0) << "view ring";
  EXPECT_FALSE(orvo::isCursorLocked());
}

TEST_F(TransformToolTest, AxisTranslationFollowsTheCursorAndSnapsFromTheStart) {
  orvo::SceneObject* box = add("Box", 0, 0, 0);
  select({box});
  VPToolTransform& xfrm = full();
  const float s = size(xfrm);
  const orvo::Vector4 from = pixel({0.35f * s, 0, 0});
  // Runs the same drag from the same start with or without Ctrl and returns the x reached. The 9
  // pixels of vertical movement are there to be ignored by the X axis.
  auto run = [&](bool p_ctrl) {
    box->setLocalTransform(matrix::identity());
    // Snapping is off in the default settings, so holding Ctrl is what switches it on for this
    // drag.
    xfrm.ctrlHeld = p_ctrl;
    EXPECT_EQ(press(xfrm, from.x, from.y), 1);
    drag(xfrm, from.x, from.y, from.x + 37.0f, from.y + 9.0f, 5);
    xfrm.mouseUp(at(0, 0));
    const matrix world = box->getWorldTransform();
    EXPECT_NEAR(world.m[13], 0.0f, 1e-5f) << "only x changes";
    EXPECT_NEAR(world.m[14], 0.0f, 1e-5f);
    return world.m[12];
  };
  const float free = run(false);
  // Also makes the snapped run meaningful: anything above 0.25 rounds to at least one step of 0.5,
  // so the second result cannot be a trivial 0.
  EXPECT_GT(free, 0.3f);
  EXPECT_EQ(orvo::takePendingActionName(), "Translate Box");
  const float snapped = run(true);
  // The snapped place comes from the whole movement, not from each of the five steps. A free move
  // of 0.7, for example, gives 0.7 / 0.5 = 1.4, rounded to 1, so 0.5; rounding every small step by
  // itself would lose most of it.
  EXPECT_FLOAT_EQ(snapped, 0.5f * std::nearbyint(free / 0.5f)) << "the nearest multiple of the step";
  // Snapping counts from where the drag began, not from a world grid.
  box->setLocalTransform(matrix::identity());
  // A start at 0.2 tells the two rules apart: counting from the start ends at 0.7 or 1.2, while a
  // world grid would end at 0.5 or 1.0, a move of 0.3 or 0.8.
  box->transform.translation[0] = 0.2f;
  // The result is dropped; the call is made for its effect, to bring the matrix up to the field
  // just written.
  box->transform.getMatrix();
  xfrm.ctrlHeld = true;
  const orvo::Vector4 from2 = pixel({0.2f + 0.35f * s, 0, 0});
  ASSERT_EQ(press(xfrm, from2.x, from2.y), 1);
  drag(xfrm, from2.x, from2.y, from2.x + 37.0f, from2.y + 9.0f, 5);
  const float moved = box->getWorldTransform().m[12] - 0.2f;
  // The small addition keeps a move just under a multiple from failing: 0.49999 becomes 0.50009,
  // whose remainder is near 0, where the bare value would leave 0.49999.
  EXPECT_NEAR(std::fmod(std::fabs(moved) + 1e-4f, 0.5f), 0.0f, 1e-3f) << moved;
}

TEST_F(TransformToolTest, SnappedPlaneTranslationKeepsToTheHandlesPlane) {
  orvo::SceneObject* box = add("Box", 0, 0, 0);
  box->transform.rotation[1] = 5.0f;  // the XY plane's normal a little off the world Z axis
  box->transform.getMatrix();
  select({box});
  VPToolTransform& trsl = tool(new orvo::VPToolTranslationOnly(
      SmartReference<VPToolTransform::Target>(new VPToolTransform::TargetScene(scene.get()))));
  const float s = size(trsl);
  matrix frame;
  trsl.getTarget()->getTransform(frame, false);
  // Rows of the frame are the gizmo's axes; the third one is the normal of the XY handle's plane.
  const Vector3 x = orvo::xfmath::row(frame, 0), y = orvo::xfmath::row(frame, 1), n = orvo::xfmath::row(frame, 2);
  using orvo::xfmath::operator*;
  using orvo::xfmath::operator+;
  // A point 0.65 s along both axes lies on the plane handle, number 10, and not on either shaft.
  const orvo::Vector4 from = pixel(x * (0.65f * s) + y * (0.65f * s));
  for (const bool snap : {false, true}) {
    // The frame has unit axes and the box has scale 1 at the origin, so setting it as the local
    // transform restores the starting pose for the second run.
    box->setLocalTransform(frame);
    trsl.ctrlHeld = snap;
    ASSERT_EQ(press(trsl, from.x, from.y), 10);
    drag(trsl, from.x, from.y, from.x + 41.0f, from.y + 23.0f, 5);
    trsl.mouseUp(at(0, 0));
    const Vector3 moved = orvo::xfmath::row(box->getWorldTransform(), 3);
    // Needed beside the next check, because a box that did not move at all would also be in the
    // plane.
    EXPECT_GT(orvo::xfmath::length(moved), 0.4f) << snap;
    // Rounding the world components would fail here: with the plane turned 5 degrees, a move of 1
    // along x carries about 0.087 in z, which rounds to 0 and lifts the box off the plane.
    // Snapping has to happen along the handle's own axes.
    EXPECT_NEAR(orvo::xfmath::dot(moved, n), 0.0f, 1e-5f) << "out of the XY plane, snapping " << snap;
  }
  orvo::takePendingActionName();
}

TEST_F(TransformToolTest, RotationSnapsToTheStepOnceHalfOfItIsReached) {
  orvo::SceneObject* box = add("Box", 0, 0, 0);
  select({box});
  VPToolTransform& rot = tool(new orvo::VPToolRotationOnly(
      SmartReference<VPToolTransform::Target>(new VPToolTransform::TargetScene(scene.get()))));
  rot.settings().rotationSnapping = 1;
  // Set directly instead of through a press, so the test depends on the drag rule alone and not on
  // where the ring is hit.
  rot.activeHandle = 6;  // the Z ring
  const VPToolTransform::ViewBlock v = VPToolTransform::ViewBlock::fromCamera(at(0, 0).camera);
  // 400 degrees per unit of ray-direction change along the camera's right.
  auto step = [&](float p_degrees) {
    using namespace orvo;
    // The direction changes by p_degrees / 400 along the camera's right, 0.0125 for 5 degrees.
    // Both ray origins passed on are the camera position, so only the change of direction can turn
    // the ring.
    const Vector3 d0 = v.forward, d1{v.forward.x + v.right.x * p_degrees / 400.0f,
                                     v.forward.y + v.right.y * p_degrees / 400.0f,
                                     v.forward.z + v.right.z * p_degrees / 400.0f};
    rot.dragHandle(v, v.position, v.position, d0, d1);
  };
  // The step is 15 degrees. The first 5 stay below half a step and are remembered but not applied;
  // the next 5 bring the sum to 10, which rounds to one whole step. Dropping the unapplied part
  // would keep slow drags from ever turning the object.
  step(5.0f);
  EXPECT_EQ(rot.appliedAngle, 0.0f);
  EXPECT_FLOAT_EQ(box->getWorldTransform().m[0], 1.0f) << "under 7.5 degrees applies nothing";
  step(5.0f);
  // Absolute values are compared here and for the sine, so the test fixes the amount of the turn
  // but not its direction.
  EXPECT_FLOAT_EQ(std::fabs(rot.appliedAngle), 15.0f);
  const matrix world = box->getWorldTransform();
  EXPECT_NEAR(world.m[0], std::cos(15.0f * 3.14159265f / 180.0f), 1e-5f) << "10 degrees worth applies 15";
  EXPECT_NEAR(std::fabs(world.m[1]), std::sin(15.0f * 3.14159265f / 180.0f), 1e-5f);
  EXPECT_EQ(orvo::takePendingActionName(), "Rotate Box");
}

TEST_F(TransformToolTest, ScaleAxisDragIsClampedPerStepAndKeepsTheOtherAxes) {
  orvo::SceneObject* box = add("Box", 0, 0, 0);
  select({box});
  VPToolTransform& xfrm = full();
  const float s = size(xfrm);
  const orvo::Vector4 tip = pixel({0, 0.95f * s, 0});
  ASSERT_EQ(press(xfrm, tip.x, tip.y), 8);
  float previous = 1.0f;
  // Each pass is a single drag step of 30 pixels, since the clamp works per step; splitting it
  // would allow more than one clamped change per pass.
  for (int i = 0; i < 3; ++i) {
    drag(xfrm, tip.x, tip.y + 30.0f * i, tip.x, tip.y + 30.0f * (i + 1), 1);
    const matrix world = box->getWorldTransform();
    // The length of the second row is the Y scale, whatever the rotation.
    const float y = std::sqrt(world.m[4] * world.m[4] + world.m[5] * world.m[5] + world.m[6] * world.m[6]);
    EXPECT_LT(y, previous) << "away from the pivot shrinks y";
    // One step may leave no less than 1 / 1.3, about 0.769 of the scale before it, so three steps
    // cannot go below about 0.455 and a fast drag cannot collapse the object.
    EXPECT_GE(y / previous, 1.0f / 1.3f - 1e-5f) << "at most 1/1.3 per step";
    EXPECT_NEAR(world.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(world.m[10], 1.0f, 1e-6f);
    previous = y;
  }
  EXPECT_EQ(orvo::takePendingActionName(), "Scale Box");
}

TEST_F(TransformToolTest, TwoObjectsShareAWorldFrameScaleAboutTheirOwnPivotsAndLockTogether) {
  GroupSceneObject* a = add("A", -1, 0, 0);
  GroupSceneObject* b = add("B", 2, 1, 0);
  a->transform.rotation[1] = 40.0f;
  a->transform.getMatrix();
  select({a, b});
  VPToolTransform& xfrm = full();
  matrix frame;
  xfrm.getTarget()->getTransform(frame, false);
  // World axes, although A is turned by 40 degrees, at the midpoint of (-1, 0, 0) and (2, 1, 0),
  // which is (0.5, 0.5, 0).
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(frame.m[i], expected[i], 1e-6f) << i;

  const orvo::Vector4 c = pixel({0.5f, 0.5f, 0});
  ASSERT_EQ(press(xfrm, c.x + 14, c.y + 8), 18);
  drag(xfrm, c.x + 14, c.y + 8, c.x + 34, c.y + 28, 4);
  const matrix wa = a->getWorldTransform(), wb = b->getWorldTransform();
  // Scaling about the shared centre would push both objects outwards; unchanged positions show
  // that each one scales about its own pivot.
  EXPECT_NEAR(wa.m[12], -1.0f, 1e-5f);
  EXPECT_NEAR(wb.m[12], 2.0f, 1e-5f);
  EXPECT_NEAR(wb.m[13], 1.0f, 1e-5f) << "positions stay";
  const float grown = wb.m[0];
  EXPECT_GT(grown, 1.05f);
  // A is turned about y, so its X row has parts in x and z and its scale is the length of that
  // row. B is not turned, so its first element is the scale.
  EXPECT_NEAR(std::sqrt(wa.m[0] * wa.m[0] + wa.m[2] * wa.m[2]), grown, 1e-4f) << "both by the same factor";
  EXPECT_NEAR(a->transform.rotation[1], 40.0f, 1e-3f) << "rotation kept";
  EXPECT_EQ(orvo::takePendingActionName(), "Scale Objects");

  // There was no release, so the next drag continues with the same uniform-scale handle.
  b->flags |= orvo::SOF_LOCKED;
  drag(xfrm, c.x + 34, c.y + 28, c.x + 60, c.y + 50, 2);
  EXPECT_FLOAT_EQ(a->getWorldTransform().m[12], wa.m[12]);
  EXPECT_NEAR(std::sqrt(a->getWorldTransform().m[0] * a->getWorldTransform().m[0] +
                        a->getWorldTransform().m[2] * a->getWorldTransform().m[2]),
              grown, 1e-5f)
      << "a locked object blocks the whole drag";
}

TEST_F(TransformToolTest, TheSharedFrameFollowsObjectsMovedOutsideTheTool) {
  GroupSceneObject* a = add("A", -1, 0, 0);
  GroupSceneObject* b = add("B", 3, 2, 0);
  select({a, b});
  VPToolTransform& xfrm = full();
  auto frameOf = [&](bool p_worldSpace) {
    matrix frame;
    xfrm.getTarget()->getTransform(frame, p_worldSpace);
    return frame;
  };
  // The result is not needed: the first call makes the target work out and keep the frame, so the
  // following edit has a cached one to move.
  frameOf(false);
  xfrm.getTarget()->setTransform(orvo::xfmath::translation({2, 0, 0}), false, false, false, "Translate");
  // The centre starts at (1, 1, 0), and the edit adds 2 in x.
  EXPECT_FLOAT_EQ(frameOf(false).m[12], 3.0f) << "the frame moves with the tool's own edit";
  // An undo (or the Transform panel) puts the objects back: the gizmo goes back with them.
  const matrix ta = orvo::xfmath::translation({-1, 0, 0}), tb = orvo::xfmath::translation({3, 2, 0});
  // These changes bypass the target, so it has to notice by itself that the objects no longer
  // stand where its last edit left them.
  a->setLocalTransform(ta);
  b->setLocalTransform(tb);
  matrix frame = frameOf(false);
  EXPECT_FLOAT_EQ(frame.m[12], 1.0f);
  EXPECT_FLOAT_EQ(frame.m[13], 1.0f);
  b->setLocalTransform(orvo::xfmath::translation({5, 2, 0}));
  // The new centre is (-1 + 5) / 2 = 2, so a single moved object is enough to rebuild the frame.
  EXPECT_FLOAT_EQ(frameOf(false).m[12], 2.0f) << "one object moved by the panel";

  // World Space with one object: a rotation turns the cached axes until the object is turned back.
  select({a});
  // Again called for the cached frame, this time with World Space on, whose axes start as the
  // world's.
  frameOf(true);
  matrix turn = matrix::identity();
  orvo::rotateMatrix(turn, 30.0f, Vector3{0, 0, 1});
  // A turn about the object's own place at x = -1: shift that point to the origin, rotate, shift
  // back. A bare rotation would also carry the object round the world origin.
  const matrix about = orvo::applyThen(orvo::applyThen(orvo::xfmath::translation({1, 0, 0}), turn),
                                       orvo::xfmath::translation({-1, 0, 0}));
  xfrm.getTarget()->setTransform(about, false, false, false, "Rotate");
  // Sine of 30 degrees: the turned X axis has that much of y in it.
  EXPECT_NEAR(std::fabs(frameOf(true).m[1]), 0.5f, 1e-5f) << "the tool's own rotation turns the cached axes";
  a->setLocalTransform(ta);
  frame = frameOf(true);
  // World axes again, at the object's place, so no part of the earlier turn is left in the frame.
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(frame.m[i], expected[i], 1e-6f) << i;
  orvo::takePendingActionName();
}

TEST_F(TransformToolTest, ParentAndChildMoveOnceAndAZeroScaledParentLeavesItsChild) {
  GroupSceneObject* parent = add("Parent", 0, 0, 0);
  GroupSceneObject* child = add("Child", 1, 0, 0, parent);
  GroupSceneObject* flat = add("Flat", 0, 0, 0);
  GroupSceneObject* inside = add("Inside", 1, 2, 3, flat);
  select({parent, child});
  VPToolTransform::TargetScene target(scene.get());
  const matrix move = orvo::xfmath::translation({1, 0, 0});
  target.setTransform(move, false, false, false, "Translate");
  // The child starts at world x 1. With both selected it must end at 2; moving it by itself as
  // well as through its parent would give 3.
  EXPECT_FLOAT_EQ(child->getWorldTransform().m[12], 2.0f) << "moved with its parent only";
  EXPECT_EQ(orvo::takePendingActionName(), "Translate Objects");

  // A zero scale on one axis makes the parent's matrix impossible to invert, and a child's new
  // local transform can only be found through that inverse.
  flat->transform.scale[0] = 0.0f;
  flat->transform.getMatrix();
  // Tells the children that the parent changed, so their world transforms follow the flattened
  // matrix.
  flat->propagateTransformChanged();
  const matrix before = inside->getLocalTransform();
  select({inside});
  target.setTransform(move, false, false, false, "Translate");
  const matrix after = inside->getLocalTransform();
  for (int i = 0; i < 16; ++i) {
    // Dividing by the zero determinant would give infinities or NaN; checked first, since the
    // comparison alone would not name that cause.
    EXPECT_TRUE(std::isfinite(after.m[i]));
    EXPECT_FLOAT_EQ(after.m[i], before.m[i]) << "unchanged under a parent that cannot be inverted";
  }
}

TEST_F(TransformToolTest, AnObjectScaledToZeroKeepsAGizmoOfThreeAxes) {
  // Scale (and Z rotation in degrees) of one selected object, and the gizmo axes wanted: a
  // collapsed axis is rebuilt from the others in X, Y, Z order, missing ones come from the world.
  struct Case {
    float scale[3];
    float turn;
    float axes[9];
  };
  // In the second case only Y and Z survive a turn of 90 degrees: Y is (-1, 0, 0) and Z is (0, 0,
  // 1), and their cross product gives X as (0, 1, 0). With only Z left, as in the fifth, X and Y
  // come from the world. With nothing left the 45 degree turn cannot be recovered, so all axes are
  // the world's.
  const Case cases[] = {
      {{0, 1, 1}, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{0, 2, 1}, 90, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {{1, 0, 1}, 90, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {{1, 1, 0}, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{0, 0, 3}, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{0, 0, 0}, 45, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    GroupSceneObject* flat = add("Flat", 0, 0, 0);
    for (int i = 0; i < 3; ++i) flat->transform.scale[i] = c.scale[i];
    flat->transform.rotation[2] = c.turn;
    // Scale and rotation were written field by field; without this the frame would still be built
    // from the old matrix.
    flat->transform.updateMatrix();
    flat->propagateTransformChanged();
    select({flat});
    VPToolTransform& xfrm = full();
    matrix frame;
    xfrm.getTarget()->getTransform(frame, false);
    const std::string name = "scale " + std::to_string(c.scale[0]) + " " + std::to_string(c.scale[1]) + " " +
                             std::to_string(c.scale[2]) + " turn " + std::to_string(c.turn);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(frame.m[4 * r + k], c.axes[3 * r + k], 1e-5f) << name << " axis " << r;
    // Its X axis takes a press and moves the object.
    const float s = size(xfrm);
    // The object sits at the origin, so the axis times a length is already a world point; 0.7 s
    // lies on the translation shaft, short of the scale cube.
    const orvo::Vector4 tip = pixel(Vector3{c.axes[0] * 0.7f * s, c.axes[1] * 0.7f * s, c.axes[2] * 0.7f * s});
    EXPECT_EQ(press(xfrm, tip.x, tip.y), 1) << name;
    // From 0.7 s to 0.85 s along the same axis, which is the 0.15 s expected of the object below.
    const orvo::Vector4 out = pixel(Vector3{c.axes[0] * 0.85f * s, c.axes[1] * 0.85f * s, c.axes[2] * 0.85f * s});
    drag(xfrm, tip.x, tip.y, out.x, out.y, 4);
    xfrm.mouseUp(at(out.x, out.y));
    // Along that axis, by the 0.15 s dragged.
    const matrix world = flat->getWorldTransform();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(world.m[12 + k], c.axes[k] * 0.15f * s, 0.01f * s) << name;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(world.m[i])) << name;
    // The next case starts with a scene holding only its own object; flat is not touched after
    // this.
    scene->getRoot()->removeChild(flat);
    orvo::takePendingActionName();
  }
}

TEST_F(TransformToolTest, NumericFieldsApplyTheTypedTransform) {
  orvo::SceneObject* box = add("Box", 0, 0, 0);
  select({box});
  VPToolTransform& xfrm = full();
  SmartReference<orvo::AutoWindow> panel(new orvo::AutoWindow());
  // Builds the panel and with it the numeric boxes, so it has to come before anything is typed.
  xfrm.placeToolSettings(*panel);
  // Types into one field and commits, as a user leaving the box would. Of the fields used here, 0
  // and 1 are the X and Y translation, 4 the rotation about Y in degrees, and 6 and 8 are scales.
  auto type = [&](int p_field, const char* p_text) {
    ASSERT_TRUE(xfrm.numericBoxes[p_field]);
    xfrm.numericBoxes[p_field]->setText(p_text);
    xfrm.numericBoxes[p_field]->commit();
  };
  type(0, "2");
  matrix world = box->getWorldTransform();
  EXPECT_NEAR(world.m[12], 2.0f, 1e-5f);
  EXPECT_NEAR(world.m[0], 1.0f, 1e-6f) << "rotation and scale unchanged";
  EXPECT_EQ(orvo::takePendingActionName(), "Translate Box");
  type(4, "30");
  world = box->getWorldTransform();
  EXPECT_NEAR(world.m[0], std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
  EXPECT_NEAR(std::fabs(world.m[2]), 0.5f, 1e-5f) << "turned 30 degrees about y";
  // The typed turn is about the gizmo's pivot, which has moved with the box, so the position
  // reached by the first edit stays.
  EXPECT_NEAR(world.m[12], 2.0f, 1e-4f);
  EXPECT_EQ(orvo::takePendingActionName(), "Rotate Box");
  const matrix turned = box->getWorldTransform();
  // A scale of 0 is refused: it would flatten the box beyond recovery, so nothing moves, the field
  // returns to 1 and no undo label is set.
  type(6, "0");
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(box->getWorldTransform().m[i], turned.m[i]) << "0 changes nothing";
  EXPECT_FLOAT_EQ(*xfrm.numericField(6), 1.0f) << "the field reads the scale applied";
  EXPECT_EQ(orvo::takePendingActionName(), "");
  // A value typed after the refused 0 applies.
  type(1, "1");
  EXPECT_NEAR(box->getWorldTransform().m[13], 1.0f, 1e-5f) << "moved up by the 1 typed after the 0";
  EXPECT_EQ(orvo::takePendingActionName(), "Translate Box");
  type(6, "-2");
  world = box->getWorldTransform();
  // A negative scale is not refused but raised to the smallest one allowed, 0.001, so -2 neither
  // mirrors the box nor collapses it.
  EXPECT_NEAR(std::sqrt(world.m[0] * world.m[0] + world.m[1] * world.m[1] + world.m[2] * world.m[2]), 0.001f, 1e-6f);
  EXPECT_EQ(orvo::takePendingActionName(), "Scale Box");
  // Switching off and on starts a new series of edits: the box keeps its transform, and the fields
  // count from there.
  xfrm.setActive(false);
  xfrm.setActive(true);
  EXPECT_FLOAT_EQ(*xfrm.numericField(0), 0.0f) << "the fields read identity after an activation";

  // A locked object keeps its place whatever is typed, and the field shows what was applied.
  box->flags |= orvo::SOF_LOCKED;
  const matrix locked = box->getWorldTransform();
  type(0, "7");
  type(8, "3");
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(box->getWorldTransform().m[i], locked.m[i]) << "locked " << i;
  EXPECT_FLOAT_EQ(*xfrm.numericField(0), 0.0f);
  EXPECT_FLOAT_EQ(*xfrm.numericField(8), 1.0f);
  EXPECT_EQ(orvo::takePendingActionName(), "");
}

// The typed transform is expressed in the gizmo frame (unit axes at the pivot), not in the
// object's own matrix: a box scaled 2 moves by what is typed and turns about its pivot, and two
// boxes turn about the centre the gizmo sits on.
TEST_F(TransformToolTest, TypedEditsKeepToTheGizmoFrame) {
  orvo::SceneObject* box = add("Box", 0, 0, 0);
  for (int i = 0; i < 3; ++i) box->transform.scale[i] = 2.0f;
  // Half a unit in the box's own space is one world unit at scale 2, so the pivot and the origin
  // are 1 apart.
  box->transform.pivot[0] = 0.5f;
  box->transform.updateMatrix();
  select({box});
  VPToolTransform& xfrm = full();
  SmartReference<orvo::AutoWindow> panel(new orvo::AutoWindow());
  xfrm.placeToolSettings(*panel);
  auto type = [&](int p_field, const char* p_text) {
    ASSERT_TRUE(xfrm.numericBoxes[p_field]);
    xfrm.numericBoxes[p_field]->setText(p_text);
    xfrm.numericBoxes[p_field]->commit();
  };
  auto pivot = [&](orvo::SceneObject* p_object) {
    const matrix frame = p_object->getPivotWorldTransform();
    return Vector3{frame.m[12], frame.m[13], frame.m[14]};
  };
  // The pivot lands on the translation: the origin lies one (scaled) half unit left of it.
  ASSERT_NEAR(pivot(box).x, 0.0f, 1e-5f);
  ASSERT_NEAR(box->getWorldTransform().m[12], -1.0f, 1e-5f);
  // The origin goes from -1 to 0 and the pivot from 0 to 1. Running the typed value through the
  // box's matrix would double the move.
  type(0, "1");
  matrix world = box->getWorldTransform();
  EXPECT_NEAR(world.m[12], 0.0f, 1e-5f) << "moved by the typed 1, not by 1 x its scale";
  EXPECT_NEAR(pivot(box).x, 1.0f, 1e-5f);
  type(4, "90");
  world = box->getWorldTransform();
  const Vector3 turned = pivot(box);
  EXPECT_NEAR(turned.x, 1.0f, 1e-4f) << "turned about its pivot";
  EXPECT_NEAR(turned.z, 0.0f, 1e-4f);
  // The origin was 1 to the left of the pivot at x = 1; a quarter turn about y puts it at the same
  // x with z at 1 or -1.
  EXPECT_NEAR(world.m[12], 1.0f, 1e-4f) << "the origin swung round the pivot";
  EXPECT_NEAR(std::fabs(world.m[14]), 1.0f, 1e-4f);
  EXPECT_NEAR(std::sqrt(world.m[0] * world.m[0] + world.m[1] * world.m[1] + world.m[2] * world.m[2]), 2.0f, 1e-4f);

  // Editing the pivot: a typed move takes the pivot that far along the gizmo's axis, the box stays.
  xfrm.setActive(false);
  xfrm.setActive(true);
  VPToolTransform::pivotEditing = true;
  matrix frame;
  xfrm.getTarget()->getTransform(frame, false);
  // The box has been turned by 90 degrees, so the gizmo's X axis now runs along world z. Comparing
  // both components with the axis covers that without assuming its sign.
  const Vector3 before = pivot(box), axis{frame.m[0], frame.m[1], frame.m[2]};
  type(0, "0.5");
  const Vector3 after = pivot(box);
  EXPECT_NEAR(after.x - before.x, 0.5f * axis.x, 1e-4f);
  EXPECT_NEAR(after.z - before.z, 0.5f * axis.z, 1e-4f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(box->getWorldTransform().m[i], world.m[i], 1e-4f) << "the box stays " << i;
  VPToolTransform::pivotEditing = false;

  orvo::SceneObject* a = add("A", 0, 0, 3);
  orvo::SceneObject* b = add("B", 2, 0, 3);
  select({a, b});
  xfrm.setActive(false);
  xfrm.setActive(true);
  // The shared centre is (1, 0, 3), so half a turn about y makes the two trade x places and leaves
  // z at 3. Turning each about its own pivot would not move them.
  type(4, "180");
  EXPECT_NEAR(a->getWorldTransform().m[12], 2.0f, 1e-4f) << "the two turn about their centre";
  EXPECT_NEAR(b->getWorldTransform().m[12], 0.0f, 1e-4f);
  EXPECT_NEAR(a->getWorldTransform().m[14], 3.0f, 1e-4f);
}

// Collects the captions in panel order. Check boxes are listed even when their text is empty;
// other controls only with some text, and empty item slots are skipped.
std::vector<std::string> labels(orvo::AutoWindow& r_panel) {
  std::vector<std::string> out;
  for (const SmartReference<orvo::Control>& item : r_panel.items)
    if (item && (dynamic_cast<orvo::CheckBox*>(item.get()) || item->getText()[0])) out.push_back(item->getText());
  return out;
}

TEST_F(TransformToolTest, PanelFormsAndStepBindings) {
  // Switched on beforehand, so the check after the panel is placed can show that it was turned
  // off.
  VPToolTransform::pivotEditing = true;
  VPToolTransform& rot = tool(new orvo::VPToolRotationOnly(
      SmartReference<VPToolTransform::Target>(new VPToolTransform::TargetScene(scene.get()))));
  SmartReference<orvo::AutoWindow> full(new orvo::AutoWindow()), compact(new orvo::AutoWindow());
  rot.placeToolSettings(*full);
  EXPECT_FALSE(VPToolTransform::pivotEditing) << "a tool without translation switches pivot editing off";
  // The order is part of the comparison, so moving a control in the panel fails the test.
  const std::vector<std::string> want = {"Enable Selection", "Rotation Snapping", "World Space", "Translate:",
                                         "Rotate:", "Scale:"};
  std::vector<std::string> got = labels(*full);
  // The numeric boxes show numbers; only the captioned controls are compared.
  got.erase(std::remove_if(got.begin(), got.end(), [](const std::string& t) { return !t.empty() && (std::isdigit(t[0]) || t[0] == '-'); }),
            got.end());
  EXPECT_EQ(got, want);
  ASSERT_TRUE(rot.rotationStepBox);
  // A tool without translation gets no box for that step, so code using the member has to allow
  // for an empty reference.
  EXPECT_FALSE(rot.translationStepBox);
  auto typeStep = [](orvo::TextBox* p_box, const char* p_text) {
    p_box->setText(p_text);
    p_box->commit();
  };
  // The default step is 15, so 0.995 really does change it, to 1. The 0.5 that follows leaves it
  // at 1 too, and a fraction above that limit, 22.5, is taken as typed.
  typeStep(rot.rotationStepBox.get(), "0.995");
  EXPECT_FLOAT_EQ(rot.settings().rotationStep, 1.0f);
  typeStep(rot.rotationStepBox.get(), "0.5");
  EXPECT_FLOAT_EQ(rot.settings().rotationStep, 1.0f);
  typeStep(rot.rotationStepBox.get(), "22.5");
  EXPECT_FLOAT_EQ(rot.settings().rotationStep, 22.5f);

  // The explicit this is required: the local window named full hides the method.
  VPToolTransform& xfrm = this->full();
  SmartReference<orvo::AutoWindow> settings(new orvo::AutoWindow());
  xfrm.placeToolSettings(*settings);
  // Too small to be accepted, so the default of 0.5 stays; 0.25 then passes.
  typeStep(xfrm.translationStepBox.get(), "0.0005");
  EXPECT_FLOAT_EQ(xfrm.settings().translationStep, 0.5f);
  typeStep(xfrm.translationStepBox.get(), "0.25");
  EXPECT_FLOAT_EQ(xfrm.settings().translationStep, 0.25f);
  // Set after the panel was placed, so the boxes can only read checked if they ask the tool each
  // time and not when they are made.
  xfrm.ctrlHeld = 1;
  for (const SmartReference<orvo::Control>& item : settings->items) {
    // Null for controls of other kinds, which are passed over. Looking for the word finds both the
    // rotation and the translation check box.
    auto* box = dynamic_cast<orvo::CheckBox*>(item.get());
    if (box && std::string(box->getText()).find("Snapping") != std::string::npos) {
      EXPECT_TRUE(box->isChecked()) << box->getText() << " reads checked while Ctrl is held";
    }
  }
  xfrm.ctrlHeld = 0;
  xfrm.placeToolbarOptions(*compact);
  for (const SmartReference<orvo::Control>& item : compact->items)
    EXPECT_FALSE(dynamic_cast<orvo::TextBox*>(item.get())) << "the compact form has no step or numeric fields";
  EXPECT_EQ(labels(*compact), (std::vector<std::string>{"Enable Selection", "Rotation Snapping", "Translation Snapping",
                                                        "World Space", "Edit Pivot", "Center Pivot"}));

  VPToolTransform& slct = tool(new orvo::VPToolSelectionOnly(
      SmartReference<VPToolTransform::Target>(new VPToolTransform::TargetScene(scene.get()))));
  SmartReference<orvo::AutoWindow> empty(new orvo::AutoWindow());
  slct.placeToolSettings(*empty);
  EXPECT_EQ(empty->itemCount(), 0u);
}

TEST_F(TransformToolTest, PivotEditingResumesOnlyForTheSameToolAndObject) {
  orvo::SceneObject* a = add("A", 0, 0, 0);
  orvo::SceneObject* b = add("B", 1, 0, 0);
  select({a});
  VPToolTransform& trsl = tool(new orvo::VPToolTranslationOnly(
      SmartReference<VPToolTransform::Target>(new VPToolTransform::TargetScene(scene.get()))));
  VPToolTransform::pivotEditing = true;
  // Deactivation turns the shared flag off, so the next tool does not inherit it, but remembers
  // that it was on for this tool and object.
  trsl.setActive(false);
  EXPECT_FALSE(VPToolTransform::pivotEditing);
  trsl.setActive(true);
  EXPECT_TRUE(VPToolTransform::pivotEditing) << "same tool, same single object";
  VPToolTransform::pivotEditing = true;
  trsl.setActive(false);
  // The selection changes while the tool is off, so the remembered object no longer matches and
  // pivot editing stays off.
  select({b});
  trsl.setActive(true);
  EXPECT_FALSE(VPToolTransform::pivotEditing) << "another object";
  EXPECT_EQ(trsl.effectiveMask(), 0x51u);
  VPToolTransform& scale = tool(new orvo::VPToolScaleOnly(
      SmartReference<VPToolTransform::Target>(new VPToolTransform::TargetScene(scene.get()))));
  orvo::Input keys;
  // Letter keys follow each other from KEY_A, so D is three places on. The shortcut goes by the
  // pressed edge, unlike Ctrl below, which is read as held.
  keys.key(orvo::Input::KEY_A + ('D' - 'A')).pressed = 1;
  VPToolTransform::pivotEditing = false;
  scale.handleShortcuts(keys);
  EXPECT_FALSE(VPToolTransform::pivotEditing) << "D toggles nothing on the scale tool";
  trsl.handleShortcuts(keys);
  EXPECT_TRUE(VPToolTransform::pivotEditing) << "D toggles pivot editing on the translation tool";
  orvo::Input ctrlT;
  ctrlT.key(orvo::Input::KEY_CTRL).down = 1;
  ctrlT.key(orvo::Input::KEY_A + ('T' - 'A')).pressed = 1;
  trsl.ctrlHeld = 1;  // as the held-key reader reports Ctrl
  trsl.handleShortcuts(ctrlT);
  EXPECT_EQ(trsl.settings().worldSpace, 1) << "Ctrl+T toggles World Space";
  // The same input again: every call with the key marked as pressed counts as a new press, so
  // World Space goes back to 0.
  trsl.handleShortcuts(ctrlT);
  EXPECT_EQ(trsl.settings().worldSpace, 0);
}

// A typed value that the objects cannot take (a place beyond the float range, a parent scaled to
// 0) changes nothing: the fields go back to what was applied, no step is named, the gizmo of
// several objects stays on them, and the next value is measured from where they stand.
TEST_F(TransformToolTest, ARefusedTypedValueLeavesTheFieldsWithWhatWasApplied) {
  GroupSceneObject* box = add("Box", 0, 0, 0);
  select({box});
  VPToolTransform& xfrm = full();
  SmartReference<orvo::AutoWindow> panel(new orvo::AutoWindow());
  xfrm.placeToolSettings(*panel);
  auto type = [&](int p_field, const char* p_text) {
    xfrm.numericBoxes[p_field]->setText(p_text);
    xfrm.numericBoxes[p_field]->commit();
  };
  type(0, "3e38");
  EXPECT_FLOAT_EQ(box->getWorldTransform().m[12], 3e38f);
  EXPECT_EQ(orvo::takePendingActionName(), "Translate Box");
  // A field holds the total since the activation, and the objects move by its difference from the
  // last applied value. From 3e38 to -3e38 that is -6e38, past the float limit of about 3.4e38,
  // although the typed number itself fits.
  type(0, "-3e38");
  EXPECT_FLOAT_EQ(box->getWorldTransform().m[12], 3e38f) << "-6e38 is beyond the float range";
  EXPECT_FLOAT_EQ(*xfrm.numericField(0), 3e38f) << "the field reads what was applied";
  EXPECT_EQ(orvo::takePendingActionName(), "");
  // The difference is now only -3e38, which fits, so the refusal did not leave the tool stuck.
  type(0, "0");
  EXPECT_FLOAT_EQ(box->getWorldTransform().m[12], 0.0f) << "back where it began";
  EXPECT_EQ(orvo::takePendingActionName(), "Translate Box");

  GroupSceneObject* flat = add("Flat", 0, 0, 0);
  GroupSceneObject* a = add("A", 1, 0, 0, flat);
  GroupSceneObject* b = add("B", 3, 0, 0, flat);
  // Only the Y scale is 0, so the children keep their world x of 1 and 3 and the centre is at 2,
  // yet the parent's matrix has no inverse.
  flat->transform.scale[1] = 0.0f;
  flat->transform.updateMatrix();
  flat->propagateTransformChanged();
  select({a, b});
  xfrm.setActive(false);
  xfrm.setActive(true);
  xfrm.placeToolSettings(*panel);
  matrix frame;
  xfrm.getTarget()->getTransform(frame, false);
  EXPECT_FLOAT_EQ(frame.m[12], 2.0f);
  // Refused as a whole: objects, field, label and cached frame all stay as they were. Had the
  // frame moved alone, the gizmo would float 5 units from the objects.
  type(0, "5");
  EXPECT_FLOAT_EQ(a->getWorldTransform().m[12], 1.0f);
  EXPECT_FLOAT_EQ(*xfrm.numericField(0), 0.0f);
  EXPECT_EQ(orvo::takePendingActionName(), "");
  xfrm.getTarget()->getTransform(frame, false);
  EXPECT_FLOAT_EQ(frame.m[12], 2.0f) << "the gizmo stays on the objects";
  // So does a drag of the X axis: the fields keep reading 0.
  const float s = size(xfrm);
  // Both points are measured from the centre at x = 2 and lie on the X shaft, so the drag asks for
  // 0.2 s of movement that the objects cannot take.
  const orvo::Vector4 grab = pixel({2.0f + 0.7f * s, 0, 0}), out = pixel({2.0f + 0.9f * s, 0, 0});
  ASSERT_EQ(press(xfrm, grab.x, grab.y), 1);
  drag(xfrm, grab.x, grab.y, out.x, out.y, 3);
  xfrm.mouseUp(at(out.x, out.y));
  EXPECT_FLOAT_EQ(a->getWorldTransform().m[12], 1.0f);
  EXPECT_FLOAT_EQ(*xfrm.numericField(0), 0.0f) << "after a drag";
  EXPECT_EQ(orvo::takePendingActionName(), "");
  // With the scale back at 1 the parent can be inverted again, so the next typed value is
  // accepted.
  flat->transform.scale[1] = 1.0f;
  flat->transform.updateMatrix();
  flat->propagateTransformChanged();
  // Counts from the 0 still in the field, so neither the refused 5 nor the refused drag is made up
  // for: the objects go from 1 and 3 to 2 and 4.
  type(0, "1");
  EXPECT_FLOAT_EQ(a->getWorldTransform().m[12], 2.0f) << "moved by the 1 typed";
  EXPECT_FLOAT_EQ(b->getWorldTransform().m[12], 4.0f);
  EXPECT_EQ(orvo::takePendingActionName(), "Translate Objects");
}

}  // namespace
