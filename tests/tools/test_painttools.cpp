// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The paint tools' input rules without a window: the gradient's Shift constraints on screen and
// on the canvas, the flood fill's tolerance drag, the stencil adjustment of a drag with Z held,
// and the typed numbers of the toolbars' backface boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/autowindow.h"
#include "gui/textbox.h"
#include "paint/brushstencilsettings.h"
#include "paint/brushsymmetrysettings.h"
#include "paint/surfacesample.h"
#include "tools/scanlinefloodfill.h"
#include "tools/symmetryguides.h"
#include "tools/vptoolpaintfloodfill.h"
#include "tools/vptoolpaintgradient.h"
#include "tools/vptoolpaintselectmarquee.h"
#include "tools/vptoolpaintwand.h"

namespace {

using orvo::VPToolPaintFloodFill;
using orvo::VPToolPaintGradient;

TEST(PaintGradientTool, ShiftConstrainsTheEndPoint) {
  struct Case {
    float cx, cy, ex, ey;
  };
  // From (100, 100): mostly horizontal, diagonal (both ways), mostly vertical, and to the lower left.
  const Case cases[] = {{130, 110, 130, 100}, {112, 110, 110, 110}, {110, 112, 110, 110},
                        {105, 140, 100, 140}, {70, 88, 70, 100},    {90, 85, 90, 90}};
  for (const Case& c : cases) {
    float ex = 0, ey = 0;
    VPToolPaintGradient::constrainEnd(100, 100, c.cx, c.cy, ex, ey);
    EXPECT_FLOAT_EQ(ex, c.ex) << c.cx << "," << c.cy;
    EXPECT_FLOAT_EQ(ey, c.ey) << c.cx << "," << c.cy;
  }
}

TEST(PaintGradientTool, CanvasShiftTakesTheDecisionOnUVAndAppliesItToTheScreen) {
  const float startUV[2] = {0.5f, 0.5f}, startPoint[2] = {100, 100};
  float endUV[2], endPoint[2];
  // UV mostly horizontal while the screen delta is not: the screen follows the UV decision.
  const float cursorUV[2] = {0.8f, 0.6f}, cursorPoint[2] = {110, 160};
  VPToolPaintGradient::constrainCanvasEnd(startUV, cursorUV, startPoint, cursorPoint, endUV, endPoint);
  EXPECT_FLOAT_EQ(endUV[0], 0.8f);
  EXPECT_FLOAT_EQ(endUV[1], 0.5f);
  EXPECT_FLOAT_EQ(endPoint[0], 110.0f);
  EXPECT_FLOAT_EQ(endPoint[1], 100.0f);
  // Diagonal down-left in UV: u's delta becomes v's, and the screen's x delta its y delta.
  const float diagonalUV[2] = {0.35f, 0.38f}, diagonalPoint[2] = {80, 70};
  VPToolPaintGradient::constrainCanvasEnd(startUV, diagonalUV, startPoint, diagonalPoint, endUV, endPoint);
  EXPECT_NEAR(endUV[0], 0.38f, 1e-6f);
  EXPECT_NEAR(endUV[1], 0.38f, 1e-6f);
  EXPECT_FLOAT_EQ(endPoint[0], 70.0f);
  EXPECT_FLOAT_EQ(endPoint[1], 70.0f);
}

TEST(PaintFloodFillTool, ToleranceFollowsTheDragWithinRange) {
  float value = 0.05f;
  VPToolPaintFloodFill::dragAdjustValue(10.0f, 0.0f, value, 0.0f, 1.0f);  // 100 px x 0.1
  EXPECT_NEAR(value, 0.05f + 10.0f / 240.0f, 1e-6f);
  VPToolPaintFloodFill::dragAdjustValue(0.0f, -4.0f, value, 0.0f, 1.0f);  // upwards raises it
  EXPECT_NEAR(value, 0.05f + 14.0f / 240.0f, 1e-6f);
  VPToolPaintFloodFill::dragAdjustValue(-2.0f, 6.0f, value, 0.0f, 1.0f);  // down and left lowers it
  EXPECT_NEAR(value, 0.05f + 6.0f / 240.0f, 1e-6f);
  VPToolPaintFloodFill::dragAdjustValue(0.0f, 0.0f, value, 0.0f, 1.0f);
  EXPECT_NEAR(value, 0.05f + 6.0f / 240.0f, 1e-6f);
  VPToolPaintFloodFill::dragAdjustValue(1000.0f, 0.0f, value, 0.0f, 1.0f);
  EXPECT_EQ(value, 1.0f);
  VPToolPaintFloodFill::dragAdjustValue(-1000.0f, 0.0f, value, 0.0f, 1.0f);
  EXPECT_EQ(value, 0.0f);
}

// Values the slider never gives (a tolerance past 1, NaN, a seed from broken texture
// coordinates) fill as the nearest sound value or not at all, never from a wrapped threshold.
TEST(PaintFloodFillTool, FillReadsOutOfRangeInputSoundly) {
  EXPECT_EQ(orvo::floodFillThreshold(0.0f), 255);
  EXPECT_EQ(orvo::floodFillThreshold(1.0f), 1);
  EXPECT_EQ(orvo::floodFillThreshold(1.5f), 1);
  EXPECT_EQ(orvo::floodFillThreshold(-0.5f), 255);
  EXPECT_EQ(orvo::floodFillThreshold(std::nanf("")), 255);
  const uint8_t source[6] = {200, 200, 200, 1, 200, 200};  // 3 x 2
  const float nan = std::nanf(""), inf = INFINITY;
  const float seeds[][2] = {{nan, 0.5f}, {0.5f, nan}, {inf, 0.5f}, {0.5f, -inf}};
  for (const auto& seed : seeds) {
    uint8_t mask[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(orvo::scanlineFloodFill(source, mask, 3, 2, seed[0], seed[1], 1.0f, nullptr))
        << seed[0] << "," << seed[1];
    EXPECT_EQ(mask[0], 7) << "the mask is left as it was";
  }
  // Far outside the image the seed is the edge texel.
  uint8_t mask[6] = {};
  EXPECT_TRUE(orvo::scanlineFloodFill(source, mask, 3, 2, 3.0e9f, -3.0e9f, 1.5f, nullptr));
  const uint8_t want[6] = {200, 200, 200, 0, 200, 200};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mask[i], want[i]) << i;
}

TEST(PaintFloodFillTool, SurfaceSeedWrapsWithoutLosingTheTexel) {
  // (u, wrapped): in range, past the square, negative, and just below 1 (an 8192 texture's last
  // column, which a float sum of u + 1000 turned into 0).
  const float cases[][2] = {{0.25f, 0.25f}, {1.75f, 0.75f}, {-0.25f, 0.75f}, {0.99998f, 0.99998f}, {0.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(orvo::wrapTextureCoordinate(c[0]), c[1], 1e-6f) << c[0];
  EXPECT_EQ(int32_t(8192.0f * orvo::wrapTextureCoordinate(8191.9f / 8192.0f)), 8191);
}

// A mesh stretched three times along y, moved by 0.5 in x, cut by the oblique plane through
// (0.5, 0, 0) with normal (1, 1, 0): the plane taken into the mesh's space must still hold the
// mesh points that lie on it in the world.
TEST(SymmetryGuides, PlaneGoesIntoAStretchedMeshUntilted) {
  orvo::matrix world = orvo::matrix::identity();
  world.m[5] = 3.0f;
  world.m[12] = 0.5f;
  const float origin[3] = {0.5f, 0.0f, 0.0f}, axis[3] = {0.70710678f, 0.70710678f, 0.0f};
  float o[3], a[3];
  ASSERT_TRUE(orvo::symmetryPlaneInMeshSpace(world, origin, axis, o, a));
  // Local points on the local plane: o plus steps perpendicular to a.
  const float steps[][3] = {{a[1], -a[0], 0.0f}, {0.0f, 0.0f, 1.0f}, {-2.0f * a[1], 2.0f * a[0], 0.5f}};
  for (const auto& step : steps) {
    const float local[3] = {o[0] + step[0], o[1] + step[1], o[2] + step[2]};
    const float w[3] = {local[0] + 0.5f, 3.0f * local[1], local[2]};
    EXPECT_NEAR((w[0] - origin[0]) * axis[0] + (w[1] - origin[1]) * axis[1] + (w[2] - origin[2]) * axis[2], 0.0f, 1e-5f)
        << "the local plane holds a point off the world plane";
  }
  EXPECT_NEAR(a[0] * a[0] + a[1] * a[1] + a[2] * a[2], 1.0f, 1e-5f);
  // Mirrored (negative scale) the plane is the same set of points.
  world.m[0] = -1.0f;
  ASSERT_TRUE(orvo::symmetryPlaneInMeshSpace(world, origin, axis, o, a));
  const float local[3] = {o[0] + a[1], o[1] - a[0], o[2]};
  const float w[3] = {-local[0] + 0.5f, 3.0f * local[1], local[2]};
  EXPECT_NEAR((w[0] - origin[0]) * axis[0] + (w[1] - origin[1]) * axis[1], 0.0f, 1e-5f);
}

TEST(PaintToolBase, StencilAdjustmentWithZHeld) {
  orvo::SmartReference<VPToolPaintFloodFill> tool(new VPToolPaintFloodFill());
  orvo::BrushStencilSettings stencil;
  // Without Z held the tool handles the drag itself; a stroke in progress does too.
  EXPECT_FALSE(tool->adjustStencil(10, 0, 2, 0, 100, false, stencil));
  tool->stencilAdjust = 1;
  EXPECT_FALSE(tool->adjustStencil(10, 0, 2, 0, 100, true, stencil));
  // Right drag of 10: both scales divided by 1.02 ten times; back by 10 the other way.
  tool->toggleArmed = 1;
  EXPECT_TRUE(tool->adjustStencil(6, 4, 2, 0, 100, false, stencil));
  EXPECT_EQ(tool->toggleArmed, 0);
  EXPECT_NEAR(stencil.scaleU, 1.0 / std::pow(1.02, 10), 1e-5);
  EXPECT_NEAR(stencil.scaleV, 1.0 / std::pow(1.02, 10), 1e-5);
  EXPECT_TRUE(tool->adjustStencil(-10, 0, 2, 0, 100, false, stencil));
  EXPECT_NEAR(stencil.scaleU, 1.0, 1e-4);
  // A drag between -1 and 1 changes nothing but counts as handled.
  EXPECT_TRUE(tool->adjustStencil(0.5f, 0.3f, 0, 0, 100, false, stencil));
  EXPECT_EQ(stencil.rotation, 0.0f);
  // Left drag: half a degree per step; with Shift the angle snaps to 45 degrees.
  EXPECT_TRUE(tool->adjustStencil(30, 0, 0, 0, 100, false, stencil));
  EXPECT_FLOAT_EQ(stencil.rotation, 15.0f);
  EXPECT_TRUE(tool->adjustStencil(20, 0, 0, 1, 100, false, stencil));
  EXPECT_FLOAT_EQ(stencil.rotation, 45.0f);
  EXPECT_FLOAT_EQ(tool->accumulatedStencilAngle, 25.0f);
  // Middle drag moves the offset by the delta over the viewport height, again per step.
  EXPECT_TRUE(tool->adjustStencil(2, 0, 1, 0, 10, false, stencil));
  EXPECT_NEAR(stencil.offsetX, 0.2f + 0.02f, 1e-6f);
}

}  // namespace

namespace {

TEST(BrushSymmetry, InstanceMatricesMirrorAndTurn) {
  orvo::BrushSymmetrySettings symmetry;
  orvo::matrix m;
  EXPECT_EQ(symmetry.copyCount(), 1);
  symmetry.enabled = true;
  // Mirror through the custom plane x = 2 (normal its first axis, origin (2, 0, 0)).
  symmetry.mirrorAxis = orvo::AXIS_CUSTOM;
  symmetry.mirrorPlane.translation[0] = 2.0f;
  EXPECT_EQ(symmetry.copyCount(), 2);
  m = symmetry.copyTransform(1);
  const float p[3] = {3.0f, 1.0f, -1.0f};
  auto apply = [&](const float* q, float* r) {
    for (int i = 0; i < 3; ++i) r[i] = m.m[i] * q[0] + m.m[4 + i] * q[1] + m.m[8 + i] * q[2] + m.m[12 + i];
  };
  float r[3];
  apply(p, r);
  EXPECT_NEAR(r[0], 1.0f, 1e-5f);
  EXPECT_NEAR(r[1], 1.0f, 1e-5f);
  EXPECT_NEAR(r[2], -1.0f, 1e-5f);
  // Radial, four copies about the world Y axis through the origin: a quarter turn each.
  symmetry.mode = orvo::SYMMETRY_RADIAL;
  symmetry.count = 4;
  symmetry.radialAxis = orvo::AXIS_Y;
  EXPECT_EQ(symmetry.copyCount(), 4);
  m = symmetry.copyTransform(1);
  const float q[3] = {1.0f, 0.5f, 0.0f};
  apply(q, r);
  EXPECT_NEAR(r[0], 0.0f, 1e-5f);
  EXPECT_NEAR(r[1], 0.5f, 1e-5f);
  EXPECT_NEAR(std::fabs(r[2]), 1.0f, 1e-5f);
  m = symmetry.copyTransform(0);
  EXPECT_EQ(m.m[12], 0.0f);
  EXPECT_EQ(m.m[0], 1.0f);
  symmetry.count = 1;
  EXPECT_EQ(symmetry.copyCount(), 1);
}

// The mirror guide's cut of a triangle by the plane x = 1: an edge pair crossing it, a triangle
// beside it, a corner on it with the opposite edge crossing (the longest pair), a corner only
// touching it (found by both its edges: a segment of no length).
TEST(BrushSymmetry, TrianglePlaneCuts) {
  const float point[3] = {1, 0, 0}, normal[3] = {1, 0, 0};
  struct Case {
    float a[4], b[4], c[4];
    bool cuts;
    float from[3], to[3];
  };
  const Case cases[] = {
      {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}, true, {1, 0, 0}, {1, 1, 0}},
      {{2, 0, 0, 1}, {3, 0, 0, 1}, {2, 2, 0, 1}, false, {}, {}},
      {{1, 0, 0, 1}, {0, 1, 0, 1}, {2, 3, 0, 1}, true, {1, 0, 0}, {1, 2, 0}},
      {{1, 0, 0, 1}, {2, 1, 0, 1}, {2, -1, 0, 1}, true, {1, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    float from[4], to[4];
    ASSERT_EQ(orvo::intersectTrianglePlane(c.a, c.b, c.c, point, normal, from, to), c.cuts);
    if (!c.cuts) continue;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(from[k], c.from[k], 1e-5f);
      EXPECT_NEAR(to[k], c.to[k], 1e-5f);
    }
  }
}

}  // namespace

// The Backface Culling and Falloff boxes of the toolbars of the wand, the 3D selection tools and
// the flood fill hold a typed number to their sliders' ranges, which are the values' own: an
// angle of 400 would cull as 40 does.
TEST(PaintToolPanels, TypedBackfaceNumbersKeepToTheirSliders) {
  orvo::SmartReference<orvo::VPToolPaintWand> wand(new orvo::VPToolPaintWand());
  orvo::SmartReference<orvo::VPToolPaintSelectMarquee> marquee(new orvo::VPToolPaintSelectMarquee());
  orvo::SmartReference<VPToolPaintFloodFill> fill(new VPToolPaintFloodFill());
  struct Tool {
    const char* name;
    orvo::VPTool* tool;
    float* angle;
    float* falloff;
  };
  const Tool tools[] = {
      {"wand", wand.get(), &wand->wandSettings().maxAngle, &wand->wandSettings().falloff},
      {"marquee", marquee.get(), &marquee->settings3D().maxAngle, &marquee->settings3D().falloff},
      {"flood fill", fill.get(), &fill->settings().backfaceCullingAngle, &fill->settings().backfaceFalloff}};
  struct Typed {
    const char* text;
    float angle, falloff;
  };
  const Typed typed[] = {{"400", 180.0f, 1.0f}, {"-5", 0.01f, 0.0f}, {"45", 45.0f, 1.0f}, {"0.3", 0.3f, 0.3f}};
  for (const Tool& t : tools) {
    orvo::SmartReference<orvo::AutoWindow> strip(new orvo::AutoWindow());
    t.tool->placeToolbarOptions(*strip);
    orvo::TextBox* angleBox = nullptr;
    orvo::TextBox* falloffBox = nullptr;
    for (const orvo::SmartReference<orvo::Control>& item : strip->items) {
      auto* box = dynamic_cast<orvo::TextBox*>(item.get());
      if (box && box->getTooltipKey() == "painttool_backface_culling") angleBox = box;
      if (box && box->getTooltipKey() == "painttool_backface_falloff") falloffBox = box;
    }
    ASSERT_TRUE(angleBox && falloffBox) << t.name;
    for (const Typed& v : typed) {
      angleBox->setText(v.text);
      angleBox->commit();
      falloffBox->setText(v.text);
      falloffBox->commit();
      EXPECT_FLOAT_EQ(*t.angle, v.angle) << t.name << " " << v.text;
      EXPECT_FLOAT_EQ(*t.falloff, v.falloff) << t.name << " " << v.text;
    }
  }
}
