// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The projector tools without a window: the gizmo frame without the projector's scale, a
// rotation drag applying the target twice and a translation drag once, clicks that never
// select while the scene transform tool's Enable Selection is left as it was, and the box's
// twelve edges.
#include <gtest/gtest.h>

#include <cmath>

#include "layers/layerproject.h"
#include "material/projector.h"
#include "scene/submeshsceneobject.h"
#include "viewport/toolinput.h"
#include "viewport/vptoolprojector.h"
#include "viewport/vptooltransformmath.h"

namespace {

// The gizmo images and toolbar icons the tools load are let go before the device goes.
struct ProjectorTools : ::testing::Test {
  void TearDown() override { orvo::releaseTransformToolResources(); }
};

using orvo::SmartReference;
using orvo::ToolTargetProjector;
using orvo::VPToolProjector;

TEST_F(ProjectorTools, GizmoFrameDropsTheScaleAndAnEditKeepsIt) {
  orvo::Projector projector;
  projector.translation[0] = 1.0f;
  projector.rotation[1] = 30.0f;
  for (int i = 0; i < 3; ++i) projector.scale[i] = 2.0f;
  ToolTargetProjector target(nullptr, &projector);
  orvo::matrix frame;
  target.getTransform(frame, true);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(std::sqrt(frame.m[4 * c] * frame.m[4 * c] + frame.m[4 * c + 1] * frame.m[4 * c + 1] +
                          frame.m[4 * c + 2] * frame.m[4 * c + 2]),
                1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(frame.m[12], 1.0f);
  orvo::matrix move = orvo::matrix::identity();
  move.m[13] = 0.5f;
  target.setTransform(move, false, false, false, "Translate");
  EXPECT_NEAR(projector.translation[0], 1.0f, 1e-5f);
  EXPECT_NEAR(projector.translation[1], 0.5f, 1e-5f);
  EXPECT_NEAR(projector.rotation[1], 30.0f, 1e-3f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(projector.scale[i], 2.0f, 1e-5f);
  // The box without a project is the unit cube through the projector.
  const orvo::matrix box = target.boxMatrix();
  EXPECT_NEAR(box.m[13], 0.5f, 1e-5f);
}

// A projector flattened (a size of 0) or mirrored (a negative size) on some axis, typed in its
// Transform fields: a move, a turn about the world's y and a stretch along its own x give the
// placement the edit composes, its angles and the signs of its sizes kept, and the gizmo keeps
// three unit axes.
TEST_F(ProjectorTools, FlattenedOrMirroredProjectorKeepsItsPlacementThroughEdits) {
  const float scales[][3] = {{0, 1, 1}, {-1, 1, 1}, {1, -2, 1}, {1, 1, 0}, {0, 0, 0}, {-1, -1, -1}, {2, 2, 2}};
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  orvo::matrix move = orvo::matrix::identity(), turn = orvo::matrix::identity(), stretch = orvo::matrix::identity();
  move.m[13] = 0.5f;
  turn.m[0] = c, turn.m[2] = -s, turn.m[8] = s, turn.m[10] = c;
  stretch.m[0] = 1.5f;
  const struct {
    const orvo::matrix* delta;
    bool local;
  } edits[] = {{&move, false}, {&turn, false}, {&stretch, true}};
  for (const auto& scale : scales)
    for (const auto& edit : edits) {
      orvo::Projector projector;
      projector.translation[0] = 0.25f;
      projector.rotation[0] = 30, projector.rotation[1] = 40, projector.rotation[2] = 50;
      for (int i = 0; i < 3; ++i) projector.scale[i] = scale[i];
      const orvo::matrix before = projector.getTransform();
      const orvo::matrix want = edit.local ? orvo::multiplyMatrix(before, *edit.delta)
                                           : orvo::multiplyMatrix(*edit.delta, before);
      ToolTargetProjector target(nullptr, &projector);
      ASSERT_TRUE(target.setTransform(*edit.delta, edit.local, false, false, "Edit"));
      const orvo::matrix got = projector.getTransform();
      for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-4f) << scale[0] << " " << scale[1] << " " << scale[2] << " element " << i;
      if (edit.delta == &move)
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(projector.rotation[i], i == 0 ? 30.0f : i == 1 ? 40.0f : 50.0f);
          EXPECT_EQ(projector.scale[i], scale[i]);
        }
      orvo::matrix frame;
      target.getTransform(frame, true);
      const orvo::Vector3 x{frame.m[0], frame.m[1], frame.m[2]}, y{frame.m[4], frame.m[5], frame.m[6]},
          z{frame.m[8], frame.m[9], frame.m[10]};
      EXPECT_NEAR(orvo::xfmath::dot(orvo::xfmath::cross(x, y), z), 1.0f, 1e-4f) << scale[0] << " " << scale[1] << " " << scale[2];
    }
}

// A move keeps the typed angles exactly, also at the pole, where the placement read back names
// the same turn by other angles; a move along the projector's own axes goes along them.
TEST_F(ProjectorTools, MovesKeepTheTypedAngles) {
  orvo::Projector projector;
  projector.rotation[0] = 90, projector.rotation[2] = 30;
  projector.scale[0] = 2;
  ToolTargetProjector target(nullptr, &projector);
  orvo::matrix move = orvo::matrix::identity();
  move.m[12] = 0.5f;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(target.setTransform(move, false, false, false, "Translate"));
  EXPECT_EQ(projector.translation[0], 1.5f);
  EXPECT_EQ(projector.rotation[0], 90.0f);
  EXPECT_EQ(projector.rotation[1], 0.0f);
  EXPECT_EQ(projector.rotation[2], 30.0f);
  const orvo::matrix before = projector.getTransform();
  ASSERT_TRUE(target.setTransform(move, true, false, false, "Translate"));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(projector.translation[k], before.m[12 + k] + 0.5f * before.m[k], 1e-5f);
  EXPECT_EQ(projector.rotation[2], 30.0f);
}

TEST_F(ProjectorTools, BoxSpansTheProjectsMeshBounds) {
  orvo::Projector projector;
  for (int i = 0; i < 3; ++i) projector.scale[i] = 2.0f;
  SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
  ToolTargetProjector target(project.get(), &projector);
  // No meshes yet: the empty bounds leave the unit cube through the projector.
  orvo::matrix box = target.boxMatrix();
  EXPECT_FLOAT_EQ(box.m[0], 2.0f);
  EXPECT_FLOAT_EQ(box.m[12], 0.0f);
  orvo::LayerProject::LinkedMeshes& linked = project->linkedMeshes;
  linked.meshes.emplace_back(new orvo::SubMeshSceneObject(nullptr));
  const float lo[3] = {-1, 0, 2}, hi[3] = {3, 1, 4};
  for (int k = 0; k < 3; ++k) {
    linked.boundsMin[k] = lo[k];
    linked.boundsMax[k] = hi[k];
    linked.center[k] = 0.5f * (lo[k] + hi[k]);
  }
  box = target.boxMatrix();
  // Twice the bounds (scale 2 over half sizes 2, 0.5, 1), about their centre.
  EXPECT_FLOAT_EQ(box.m[0], 4.0f);
  EXPECT_FLOAT_EQ(box.m[5], 1.0f);
  EXPECT_FLOAT_EQ(box.m[10], 2.0f);
  EXPECT_FLOAT_EQ(box.m[12], 1.0f);
  EXPECT_FLOAT_EQ(box.m[13], 0.5f);
  EXPECT_FLOAT_EQ(box.m[14], 3.0f);
}

TEST_F(ProjectorTools, RotationDragAppliesTwiceTranslationOnce) {
  orvo::Projector projector;
  SmartReference<ToolTargetProjector> target(new ToolTargetProjector(nullptr, &projector));
  SmartReference<VPToolProjector> tool(new VPToolProjector(target, VPToolProjector::kMaskFull));
  VPToolProjector::ViewBlock view;
  view.width = 320;
  view.height = 240;
  view.position = {0, 0, 4};
  const orvo::Vector3 origin{0, 0, 4};
  struct Case {
    int32_t handle;
    orvo::Vector3 from, to;
    int applies;
  };
  const Case cases[] = {{6, {0.1f, 0.1f, -1}, {0.12f, 0.06f, -1}, 2}, {1, {0.1f, 0, -1}, {0.14f, 0, -1}, 1}};
  for (const Case& c : cases) {
    target->applyCount = 0;
    tool->activeHandle = c.handle;
    tool->dragHandle(view, origin, origin, c.from, c.to);
    EXPECT_EQ(target->applyCount, c.applies) << c.handle;
    tool->mouseUp(orvo::ToolInput());
  }
}

TEST_F(ProjectorTools, ClicksNeverSelectAndTheTransformToolKeepsItsSetting) {
  orvo::Projector projector;
  SmartReference<ToolTargetProjector> target(new ToolTargetProjector(nullptr, &projector));
  SmartReference<VPToolProjector> first(new VPToolProjector(target, VPToolProjector::kMaskFull));
  first->settings().enableSelection = 1;
  std::vector<SmartReference<orvo::VPTool>> tools;
  orvo::makeProjectorTools(nullptr, &projector, tools);
  ASSERT_EQ(tools.size(), 4u);
  const char* codes[4] = {"PTRS", "PROT", "PSCL", "XFRM"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(orvo::fourCCText(tools[i]->getTypeCode()), codes[i]);
    EXPECT_FALSE(static_cast<VPToolProjector*>(tools[i].get())->allowsSelection());
  }
  EXPECT_EQ(first->settings().enableSelection, 1);
  orvo::ToolInput press;
  press.button = 0;
  EXPECT_FALSE(first->mouseDown(press));
}

TEST_F(ProjectorTools, BoxHasTwelveEdgesAlongTheAxes) {
  // Six vertices per segment.
  const orvo::LineVertexList edges = VPToolProjector::boxEdges(2.0f);
  ASSERT_EQ(edges.vertices.size(), 12u * 6u);
  for (const orvo::LineVertex& v : edges.vertices) {
    EXPECT_FLOAT_EQ(std::fabs(v.offset), 0.05f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(std::fabs(v.position[k]), 1.0f);
  }
}

}  // namespace
