// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "paint/paintstroke.h"
#include "paint/paintsurfacecontext.h"
#include "paint/segmentspline.h"
#include "paint/strokeinterpolation.h"

using namespace orvo;

namespace {

// A viewport stroke point at frame position p (rows x, y, z of the identity).
StrokePoint pointAt(float p_x, float p_y, float p_z) {
  // The same coordinates go into the frame's translation, the position and the uv, so a test can
  // check a result through whichever one it reads.
  StrokePoint p;
  p.frame.m[12] = p_x;
  p.frame.m[13] = p_y;
  p.frame.m[14] = p_z;
  p.position = {p_x, p_y, p_z, 1};
  p.uv = {p_x, p_y, 0, 0};
  return p;
}

// Elements 12 to 14 are the frame's translation, the same ones pointAt fills, so this gives back
// the point's coordinates.
Vector4 framePosition(const StrokePoint& p) { return {p.frame.m[12], p.frame.m[13], p.frame.m[14], 0}; }

// A stroke with a plain brush (no jitter, no scatter) over a straight line of points along x.
struct Line {
  // The points sit at x = 0, 1, 2 and 3, and dabs are placed between p[1] and p[2], so t = 0 lands
  // on x = 1 and t = 1 on x = 2. The spline is built from these positions here; a test that moves
  // the points has to set it up again.
  Line() {
    for (int i = 0; i < 4; ++i) p[i] = pointAt(float(i), 0, 0);
    stroke.segmentSpline.setup(framePosition(p[0]), framePosition(p[1]), framePosition(p[2]), framePosition(p[3]));
    stroke.reset();
  }
  bool place(float t) { return stroke.placeDab(p[0], p[1], p[2], p[3], t, true); }
  StrokePoint p[4];
  PaintStroke stroke;
};

}  // namespace

TEST(PaintStrokeRolls, SeedZeroMatchesTheGenerator) {
  PaintStroke stroke;
  stroke.seed = 0;
  stroke.brush.tip.texSequential = 1;
  stroke.rollDab();
  // The expected turn is a fraction of 6.283 radians: 0.000579834 * 6.283 is about 0.00364.
  EXPECT_NEAR(stroke.rotation, 0.000579834f * 6.283f, 1e-7f);
  const float expected[9] = {-0.764434814f, 0.648132324f, -0.925628662f, 0.270233154f, -0.639984131f,
                             -0.744720459f, -0.0147399902f, 0.318908691f, -0.0657958984f};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(stroke.jitter[i], expected[i]) << i;
  // The state after the roll is pinned too, so a change in how many numbers one dab draws shows up
  // here, even when the values above still match.
  EXPECT_EQ(stroke.rngState, 2006221698u);
  EXPECT_EQ(stroke.textureFrame, 1);
}

TEST(PaintStrokeRolls, FramesCountUpOrNeverRepeatModuloTheCount) {
  for (const bool sequential : {true, false}) {
    Line line;
    line.stroke.brush.tip.texSequential = sequential ? 1 : 0;
    line.stroke.brush.tip.texFrames = 3;
    // The constructor's reset ran before these tip settings, so the stroke is reset again with
    // them in place.
    line.stroke.reset();
    // Starting from the stroke's own previous frame puts the first dab under the same rule as the
    // later ones.
    int32_t last = line.stroke.previousFrame;
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(line.place(0.5f));
      const int32_t frame = line.stroke.newDabs.back().textureFrame;
      if (sequential) {
        // The sequential count does not wrap at texFrames: with 3 frames it still goes up by one
        // for each of the 200 dabs.
        EXPECT_EQ(frame, last + 1);
      } else {
        // Compared modulo 3, because frames 1 and 4 would be the same one out of three.
        EXPECT_NE(frame % 3, last % 3) << i;
      }
      last = frame;
    }
  }
}

TEST(SegmentSplines, CollinearEqualPointsAreLinearAndCoincidentMiddlesUnusable) {
  SegmentSpline spline;
  spline.setup({0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0});
  ASSERT_TRUE(spline.usable());
  for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
    // The curve runs from the second control point to the third, so t = 0.25 gives 1.25 here.
    EXPECT_NEAR(spline.evaluate(t).x, 1 + t, 1e-5f);
    EXPECT_NEAR(catmullRomCentripetal({0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}, t).y, 1 + t, 1e-5f);
  }
  spline.setup({0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0});
  EXPECT_FALSE(spline.usable());
  // On an unusable spline evaluate still returns the coincident middle point, whereas the free
  // function below gives NaN for the same points.
  EXPECT_EQ(spline.evaluate(0.5f).x, 1.0f);
  EXPECT_TRUE(std::isnan(catmullRomCentripetal({0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0}, 0.5f).x));
}

TEST(StrokeInterpolation, EndsCopyTheirFramesAndDifferentTrianglesGiveNone) {
  StrokePoint a = pointAt(0, 0, 0), b = pointAt(2, 0, 0);
  a.triangle = 3;
  b.triangle = 4;
  matrix turned = matrix::identity();
  turned.m[0] = 0;
  turned.m[1] = 1;
  turned.m[4] = -1;
  turned.m[5] = 0;  // 90 degrees about z
  // Only the first 12 elements are copied, which turns the axes and leaves b's translation at x =
  // 2; the midpoint check of 1.0 depends on that.
  std::copy(turned.m, turned.m + 12, b.frame.m);
  const StrokePoint start = interpolateStrokePoint(a, b, 0.0f), end = interpolateStrokePoint(a, b, 1.0f);
  EXPECT_EQ(start.frame.m[0], 1.0f);
  EXPECT_EQ(end.frame.m[1], 1.0f);
  // Triangles 3 and 4 differ, so the result has none, even at t = 0 where the frame is a copy of
  // a's.
  EXPECT_EQ(start.triangle, -1);
  const StrokePoint middle = interpolateStrokePoint(a, b, 0.5f);
  // The axes are turned rather than averaged: an element-wise blend of 1 and 0 would give 0.5 here
  // instead of about 0.707.
  EXPECT_NEAR(middle.frame.m[0], std::sqrt(0.5f), 1e-5f);  // 45 degrees
  EXPECT_NEAR(middle.frame.m[1], std::sqrt(0.5f), 1e-5f);
  EXPECT_FLOAT_EQ(middle.frame.m[12], 1.0f);
  b.triangle = 3;
  EXPECT_EQ(interpolateStrokePoint(a, b, 0.5f).triangle, 3);
  // Vectors turn round their common axis and keep a blended length.
  const Vector4 v = slerpVector({1, 0, 0, 0}, {0, 2, 0, 0}, 0.5f);
  EXPECT_NEAR(v.x, v.y, 1e-5f);
  // Lengths 1 and 2 blend to 1.5 halfway, so x and y are both about 1.06.
  EXPECT_NEAR(std::hypot(v.x, v.y), 1.5f, 1e-5f);
}

TEST(PaintStrokeDabs, PlacementSpacingAndSkippedDabs) {
  Line line;
  PaintStroke& stroke = line.stroke;
  const float size = stroke.brush.tip.param(BRUSH_SIZE).value * paintSurfaceContext().brushSizeUnit;
  ASSERT_TRUE(line.place(0.0f));
  EXPECT_FLOAT_EQ(stroke.newDabs.back().frame.m[12], 1.0f);  // on P1
  EXPECT_FLOAT_EQ(stroke.newDabs.back().radius, 0.5f * size);
  // The first dab sits at distance 0, so the next one is due one spacing further, measured as a
  // fraction of the dab's size.
  EXPECT_NEAR(stroke.nextDabAt, stroke.brush.tip.param(BRUSH_SPACING).value * size, 1e-7f);
  ASSERT_TRUE(line.place(1.0f));
  EXPECT_FLOAT_EQ(stroke.newDabs.back().frame.m[12], 2.0f);  // on P2
  EXPECT_NEAR(stroke.newDabs.front().fromPrevious.x, 1.0f, 1e-6f);
  EXPECT_NEAR(stroke.newDabs.back().direction.x, 1.0f, 1e-5f);

  // Spacing below 0.01 counts as 0.01 of the size; squish 0 places nothing but moves on.
  stroke.brush.tip.param(BRUSH_SPACING).value = 0.001f;
  stroke.brush.tip.param(BRUSH_SQUISH).value = 0.0f;
  const float before = stroke.nextDabAt;
  const uint32_t seed = stroke.seed;
  const size_t dabs = stroke.newDabs.size();
  EXPECT_FALSE(line.place(0.5f));
  EXPECT_EQ(stroke.newDabs.size(), dabs);
  // The step is 0.01 * size although the spacing is set to 0.001 and no dab was added.
  EXPECT_NEAR(stroke.nextDabAt - before, 0.01f * size, 1e-7f);
  EXPECT_NE(stroke.seed, seed);
}

TEST(PaintStrokeDabs, SameSeedSameDabsAndOpacityScaling) {
  auto run = [](uint32_t p_seed) {
    Line line;
    // Size and angle need jitter for the seed to matter: without it seeds 7 and 8 would give equal
    // radii and the last comparison would fail.
    line.stroke.brush.tip.param(BRUSH_SIZE).jitter = 0.5f;
    line.stroke.brush.tip.param(BRUSH_ANGLE).jitter = 90.0f;
    line.stroke.seed = p_seed;
    line.stroke.reset();
    for (float t : {0.1f, 0.4f, 0.8f}) line.place(t);
    return line.stroke.newDabs;
  };
  const std::vector<PaintDab> a = run(7), b = run(7), c = run(8);
  ASSERT_EQ(a.size(), 3u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].radius, b[i].radius);
    EXPECT_EQ(a[i].angle, b[i].angle);
  }
  EXPECT_NE(a[0].radius, c[0].radius);

  // Pressure-driven opacity: flow takes the pen's share, opacity the full-pressure value.
  Line line;
  BrushParam& opacity = line.stroke.brush.tip.param(BRUSH_OPACITY);
  opacity.value = 0.8f;
  opacity.pressureSource = PRESSURE_PRESSURE;
  // Both ends of the segment get 0.5, so the pressure halfway along is 0.5 too.
  line.p[1].pressure = line.p[2].pressure = 0.5f;
  ASSERT_TRUE(line.place(0.5f));
  EXPECT_NEAR(line.stroke.newDabs.back().opacity, 0.8f, 1e-6f);
  // The evaluated opacity is 0.8 * 0.5 = 0.4; it is split into opacity 0.8 and flow 0.4 / 0.8 =
  // 0.5, whose product is 0.4 again.
  EXPECT_NEAR(line.stroke.newDabs.back().flow, 0.5f, 1e-6f);
  opacity.value = 0.0005f;  // at most 0.001: left as evaluated
  ASSERT_TRUE(line.place(0.5f));
  // Here 0.0005 * 0.5 = 0.00025 stays in the opacity and the flow remains 1, so nothing is divided
  // by a value this close to zero.
  EXPECT_NEAR(line.stroke.newDabs.back().opacity, 0.00025f, 1e-7f);
  EXPECT_NEAR(line.stroke.newDabs.back().flow, 1.0f, 1e-6f);
}

TEST(PaintStrokeDabs, CoincidentPointsKeepADirectionAndGiveNoNaN) {
  Line line;
  line.stroke.brush.tip.directional = 1;
  for (StrokePoint& p : line.p) p = pointAt(1, 1, 1);
  line.stroke.segmentSpline.setup({1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0});
  // With all points in one place the segment has no direction of its own, so the new dab takes (0,
  // 1, 0) from this last committed dab.
  line.stroke.committedDabs.push_back(PaintDab());
  line.stroke.committedDabs.back().direction = {0, 1, 0, 0};
  ASSERT_TRUE(line.place(0.5f));
  const PaintDab& dab = line.stroke.newDabs.back();
  EXPECT_TRUE(std::isfinite(dab.angle));
  EXPECT_EQ(dab.direction.y, 1.0f);
  for (float v : dab.frame.m) EXPECT_TRUE(std::isfinite(v));
}

TEST(PaintStrokeRecordOfStroke, ResetKeepsPointsForReplay) {
  PaintStroke stroke;
  stroke.points.resize(2);
  stroke.points[1].uv.x = 5;
  stroke.nextDabAt = 3;
  stroke.travelled = 1;
  stroke.seed = 11;
  stroke.reset();
  EXPECT_TRUE(stroke.points.empty());
  // What is left up to the next dab is carried over: 3 - 1 = 2.
  EXPECT_FLOAT_EQ(stroke.carriedDistance, 2.0f);
  EXPECT_EQ(stroke.savedSeed, 11u);
  EXPECT_EQ(stroke.jitter[BRUSH_SCATTER], 0.0f);  // the tip's first-dab flag is on by default
  // The two saved points go in front of this new one, which makes three, and the marked point with
  // uv.x = 5 is back at index 1.
  stroke.points.resize(1);
  stroke.restoreSavedPoints();
  ASSERT_EQ(stroke.points.size(), 3u);
  EXPECT_EQ(stroke.points[1].uv.x, 5.0f);
  EXPECT_FLOAT_EQ(stroke.nextDabAt, 2.0f);
  // An index past the end still inserts the point, taking the count from 3 to 4.
  stroke.insertPoint(99, StrokePoint());
  EXPECT_EQ(stroke.points.size(), 4u);
  stroke.resizePoints(6);
  // Points added by growing the list have a tilt of 1, not 0.
  EXPECT_EQ(stroke.points.back().tilt, 1.0f);
}
