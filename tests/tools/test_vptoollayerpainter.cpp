// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The layer painter's rules without a window: the straight-stroke dead zone and axis lock, the
// drag adjustments against a brush editor (brush size steps, stencil scale, one position move
// per event, a diagonal that sums to nothing, a stencil without aspect) and without one, and the
// Tangent-Wrap frame built from averaged normal sums.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gui/guiquad.h"
#include "gui/windowregistry.h"
#include "paint/brushsettings.h"
#include "resource/resource.h"
#include "tools/brusheditor.h"
#include "tools/vptoollayereraser.h"
#include "tools/vptoollayerpainter.h"
#include "viewport/toolsettingswindow.h"
#include "viewport/viewport.h"

namespace {

using orvo::BrushEditorLink;
using orvo::BrushSettings;
using orvo::SmartReference;
using orvo::Vector4;
using orvo::VPToolLayerPainter;

// A plain view of a given size: the stencil moves by view heights.
class PlainView : public orvo::Viewport {
 public:
  uint64_t hashView() override { return 0; }
};

TEST(LayerPainterTool, MadeByTheEffectListAsPainterAndEraser) {
  SmartReference<orvo::VPTool> painter(orvo::makeLayerPainterTool(0x4C504E54u));
  SmartReference<orvo::VPTool> eraser(orvo::makeLayerPainterTool(0x4C504552u));
  ASSERT_TRUE(painter && eraser);
  EXPECT_STREQ(painter->getName(), "Paint");
  EXPECT_STREQ(eraser->getName(), "Erase");
  EXPECT_FALSE(static_cast<VPToolLayerPainter*>(painter.get())->erase);
  EXPECT_TRUE(static_cast<VPToolLayerPainter*>(eraser.get())->erase);
  EXPECT_EQ(orvo::makeLayerPainterTool(0x464C464Cu), nullptr);  // FLFL is not a painter
}

// The painter shows the registered brush editor inside the tool settings window; with the
// painter still current when both windows are let go (the program's exit), neither keeps the
// other alive.
TEST(LayerPainterTool, TheBrushEditorAndTheToolSettingsItShowsInAreFreedTogether) {
  static int s_freed = 0;
  s_freed = 0;
  struct CountedEditor : orvo::BrushEditor {
    ~CountedEditor() override { ++s_freed; }
  };
  struct CountedSettings : orvo::ToolSettingsWindow {
    ~CountedSettings() override { ++s_freed; }
  };
  {
    SmartReference<orvo::BrushEditor> editor(new CountedEditor());
    orvo::WindowRegistry::registerWindow("brusheditor", SmartReference<orvo::Window>(editor.get()));
    SmartReference<orvo::ToolSettingsWindow> settings(new CountedSettings());
    SmartReference<orvo::VPTool> painter(orvo::makeLayerPainterTool(0x4C504E54u));
    ASSERT_TRUE(painter);
    painter->placeToolSettings(*settings);
    ASSERT_EQ(editor->parentControl(), settings.get());
    EXPECT_EQ(editor->host(), settings.get());
    orvo::WindowRegistry::unregisterWindow("brusheditor");
  }
  EXPECT_EQ(s_freed, 2);
  orvo::releaseAllResources();
}

TEST(LayerPainterTool, ShiftDragKeepsTheDeadZoneThenLocksToTheNearestAxis) {
  struct Case {
    float dx, dy;      // cursor offset from the anchor (100, 100)
    float ax, ay;      // the axis chosen
  };
  const Case cases[] = {{20, 3, 1, 0},          {3, 20, 0, 1},         {15, 14, 0.707f, 0.707f},
                        {14, -15, 0.707f, -0.707f}, {-20, -2, 1, 0},   {-12, 13, 0.707f, -0.707f}};
  for (const Case& c : cases) {
    VPToolLayerPainter tool;
    tool.setLineAnchor(true, 100, 100);
    float x = 103, y = 102;  // 3.6 units away: stays on the anchor, nothing chosen
    tool.snapToLine(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(tool.lineDirection[0], 0);
    x = 100 + c.dx;
    y = 100 + c.dy;
    tool.snapToLine(x, y);
    EXPECT_FLOAT_EQ(tool.lineDirection[0], c.ax) << c.dx << "," << c.dy;
    EXPECT_FLOAT_EQ(tool.lineDirection[1], c.ay) << c.dx << "," << c.dy;
    const float t = c.dx * c.ax + c.dy * c.ay;
    EXPECT_NEAR(x, 100 + c.ax * t, 1e-4);
    EXPECT_NEAR(y, 100 + c.ay * t, 1e-4);
    // Outside a stroke the anchor follows the cursor and the direction is forgotten.
    tool.setLineAnchor(false, 50, 60);
    EXPECT_EQ(tool.lineAnchor[0], 50);
    EXPECT_EQ(tool.lineDirection[0], 0);
    EXPECT_FALSE(tool.lineMode);
  }
}

// A brush editor that counts what the adjustments ask of it.
struct FakeEditor {
  BrushSettings brush;
  int applied = 0, sizeUp = 0, sizeDown = 0, stencilRefreshes = 0;
  void install() {
    BrushEditorLink& link = orvo::brushEditorLink();
    link.edited = [this] { return &brush; };
    link.applySettings = [this] { ++applied; };
    link.stepBrushSize = [this](bool p_up) { ++(p_up ? sizeUp : sizeDown); };
    link.refreshStencil = [this] { ++stencilRefreshes; };
  }
  ~FakeEditor() { orvo::brushEditorLink() = BrushEditorLink(); }
};

TEST(LayerPainterTool, DragAdjustmentsStepTheBrushAndTheStencil) {
  SmartReference<orvo::Viewport> view(new PlainView());
  view->setQuad(orvo::GUIQuad::rect(0, 0, 800, 600));
  FakeEditor editor;
  editor.install();
  VPToolLayerPainter tool;
  // Ctrl + right: one size step per unit of (dx + dy).
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 2, 2.0f, 1.5f, 2));
  EXPECT_EQ(editor.sizeUp, 3);
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 2, -1.0f, -1.0f, 2));
  EXPECT_EQ(editor.sizeDown, 2);
  // Without Z held nothing else is an adjustment.
  EXPECT_FALSE(tool.adjustByDrag(view.get(), 1, 30.0f, 10.0f, 0));
  tool.stencilAdjustMode = true;
  tool.pendingStencilToggle = true;
  // Right with Z: the scale divided by 1.02 per unit.
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 2, 2.0f, 1.0f, 0));
  EXPECT_FALSE(tool.pendingStencilToggle);  // a drag cancels the Z tap
  EXPECT_NEAR(editor.brush.stencil.scaleU, 1.0f / std::pow(1.02f, 3.0f), 1e-6f);
  EXPECT_NEAR(editor.brush.stencil.scaleV, 1.0f / std::pow(1.02f, 3.0f), 1e-6f);
  // Middle with Z: moved once by the movement over the view's height, although n is 40.
  const float aspect = editor.brush.stencil.aspect();
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 1, 30.0f, 10.0f, 0));
  EXPECT_NEAR(editor.brush.stencil.offsetX, 0.05f / aspect, 1e-6f);
  EXPECT_NEAR(editor.brush.stencil.offsetY, 10.0f / 600.0f, 1e-6f);
  // A diagonal (5, -5) sums to 0: taken, nothing changes.
  const BrushSettings before = editor.brush;
  const int applied = editor.applied;
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 0, 5.0f, -5.0f, 0));
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 1, 5.0f, -5.0f, 0));
  EXPECT_EQ(editor.applied, applied);
  EXPECT_EQ(editor.brush.stencil.offsetX, before.stencil.offsetX);
  EXPECT_EQ(editor.brush.stencil.rotation, before.stencil.rotation);
  // Left with Z: half a degree per unit, written in steps of 45 while Shift (line mode) is on.
  tool.stencilAngle = 0.0f;
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 0, 3.0f, 0.0f, 0));
  EXPECT_FLOAT_EQ(editor.brush.stencil.rotation, 1.5f);
  tool.stencilAngle = 44.0f;
  tool.lineMode = true;
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 0, 2.0f, 0.0f, 1));
  EXPECT_FLOAT_EQ(editor.brush.stencil.rotation, 45.0f);
  EXPECT_FLOAT_EQ(tool.stencilAngle, 45.0f);
}

TEST(LayerPainterTool, WithoutABrushEditorCtrlRightIsTakenAndTheStencilPathIsNot) {
  SmartReference<orvo::Viewport> view(new PlainView());
  view->setQuad(orvo::GUIQuad::rect(0, 0, 800, 600));
  VPToolLayerPainter tool;
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 2, 3.0f, 0.0f, 2));
  tool.stencilAdjustMode = true;
  EXPECT_FALSE(tool.adjustByDrag(view.get(), 2, 3.0f, 0.0f, 0));
  // A movement that is not a number steps nothing and never loops for ever.
  FakeEditor editor;
  editor.install();
  EXPECT_TRUE(tool.adjustByDrag(view.get(), 2, std::numeric_limits<float>::quiet_NaN(), 0.0f, 2));
  EXPECT_EQ(editor.sizeUp + editor.sizeDown, 0);
}

TEST(LayerPainterTool, TheHoverKeyFollowsTheViewsSizeAndNoPaintLayerHasNoStrokeEnd) {
  SmartReference<orvo::Viewport> view(new PlainView());
  view->setQuad(orvo::GUIQuad::rect(0, 0, 800, 600));
  const uint64_t key = VPToolLayerPainter::hoverKey(view.get());
  EXPECT_EQ(VPToolLayerPainter::hoverKey(view.get()), key);
  // A resize moves the surface under a resting cursor: the key changes with it.
  view->setQuad(orvo::GUIQuad::rect(0, 0, 800, 500));
  EXPECT_NE(VPToolLayerPainter::hoverKey(view.get()), key);
  // Without a paint layer there is no remembered stroke end (a Shift-press then begins an
  // ordinary stroke), and storing one changes nothing.
  Vector4 point = {9, 9, 9, 9};
  EXPECT_FALSE(VPToolLayerPainter::lastStrokePoint(point));
  VPToolLayerPainter::setLastStrokePoint({1, 2, 3, 1});
  EXPECT_FALSE(VPToolLayerPainter::lastStrokePoint(point));
}

TEST(LayerPainterTool, TangentWrapFrameFromTheAveragedNormals) {
  orvo::matrix frame = orvo::matrix::identity();
  frame.m[12] = 3.0f;  // the origin row is kept
  // Weight 1000 over normals averaging (0, 0, 1): encoded (0.5, 0.5, 1).
  const uint64_t facing[4] = {500, 500, 1000, 1000};
  ASSERT_TRUE(VPToolLayerPainter::frameFromSums(frame, facing, {0, 1, 0, 0}));
  const float want[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(frame.m[i], want[i], 1e-6f) << i;
  EXPECT_EQ(frame.m[12], 3.0f);
  // A floor or a ceiling (normal along the reference) gets its tangent from the axis into the
  // view: the frame the Tangent alignment gives a floor, never one without stamp axes.
  const uint64_t up[4] = {500, 1000, 500, 1000}, down[4] = {500, 0, 500, 1000};
  ASSERT_TRUE(VPToolLayerPainter::frameFromSums(frame, up, {0, 1, 0, 0}));
  const float floor[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(frame.m[i], floor[i], 1e-6f) << i;
  ASSERT_TRUE(VPToolLayerPainter::frameFromSums(frame, down, {0, 1, 0, 0}));
  const float ceiling[12] = {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(frame.m[i], ceiling[i], 1e-6f) << i;
  // A reference along z with a normal along it too: the tangent comes from x.
  const uint64_t front[4] = {500, 500, 1000, 1000};
  ASSERT_TRUE(VPToolLayerPainter::frameFromSums(frame, front, {0, 0, 1, 0}));
  const float x = frame.m[0] * frame.m[0] + frame.m[1] * frame.m[1] + frame.m[2] * frame.m[2];
  const float y = frame.m[4] * frame.m[4] + frame.m[5] * frame.m[5] + frame.m[6] * frame.m[6];
  EXPECT_NEAR(x, 1.0f, 1e-6f);
  EXPECT_NEAR(y, 1.0f, 1e-6f);
  // Nothing covered, or normals cancelling out: the frame stays.
  const orvo::matrix kept = frame;
  const uint64_t none[4] = {0, 0, 0, 0};
  const uint64_t cancelled[4] = {500, 500, 500, 1000};
  EXPECT_FALSE(VPToolLayerPainter::frameFromSums(frame, none, {0, 1, 0, 0}));
  EXPECT_FALSE(VPToolLayerPainter::frameFromSums(frame, cancelled, {0, 1, 0, 0}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(frame.m[i], kept.m[i]) << i;
}

}  // namespace
