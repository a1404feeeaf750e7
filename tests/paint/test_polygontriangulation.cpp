// Triangulation of hand-drawn outlines: orientation, cleaning, crossings and the guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "paint/polygontriangulation.h"

using namespace orvo;

namespace {

OutlinePoints outline(std::initializer_list<std::array<float, 2>> p_points) {
  OutlinePoints out;
  for (const auto& p : p_points) out.push_back({p[0], p[1], 0.0f, 0.0f});
  return out;
}

double area(const OutlinePoints& p_triangles) {
  double sum = 0.0;
  for (size_t i = 0; i + 2 < p_triangles.size(); i += 3) {
    const auto &a = p_triangles[i], &b = p_triangles[i + 1], &c = p_triangles[i + 2];
    sum += std::fabs(0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])));
  }
  return sum;
}

// The winding number of the closed outline round (x, y), and whether (x, y) lies within
// p_margin of one of its sides.
int windingAt(const OutlinePoints& p_outline, double p_x, double p_y) {
  int winding = 0;
  for (size_t i = 0; i < p_outline.size(); ++i) {
    const auto &a = p_outline[i], &b = p_outline[(i + 1) % p_outline.size()];
    const double cross = (b[0] - a[0]) * (p_y - a[1]) - (p_x - a[0]) * (b[1] - a[1]);
    if (a[1] <= p_y && b[1] > p_y && cross > 0) ++winding;
    if (b[1] <= p_y && a[1] > p_y && cross < 0) --winding;
  }
  return winding;
}

bool nearSide(const OutlinePoints& p_outline, double p_x, double p_y, double p_margin) {
  for (size_t i = 0; i < p_outline.size(); ++i) {
    const auto &a = p_outline[i], &b = p_outline[(i + 1) % p_outline.size()];
    const double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p_x - a[0]) * dx + (p_y - a[1]) * dy) / l2, 0.0, 1.0) : 0.0;
    if (std::hypot(p_x - a[0] - t * dx, p_y - a[1] - t * dy) < p_margin) return true;
  }
  return false;
}

bool covered(const OutlinePoints& p_triangles, double p_x, double p_y) {
  for (size_t i = 0; i + 2 < p_triangles.size(); i += 3) {
    const auto &a = p_triangles[i], &b = p_triangles[i + 1], &c = p_triangles[i + 2];
    const double d1 = (b[0] - a[0]) * (p_y - a[1]) - (p_x - a[0]) * (b[1] - a[1]);
    const double d2 = (c[0] - b[0]) * (p_y - b[1]) - (p_x - b[0]) * (c[1] - b[1]);
    const double d3 = (a[0] - c[0]) * (p_y - c[1]) - (p_x - c[0]) * (a[1] - c[1]);
    if ((b[0] - a[0]) * (c[1] - a[1]) == (c[0] - a[0]) * (b[1] - a[1])) continue;  // no area
    if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) return true;
  }
  return false;
}

}  // namespace

TEST(PolygonTriangulation, SquaresEitherWayAndCleanedSides) {
  const struct {
    const char* what;
    OutlinePoints points;
    size_t triangles;
    double area;
  } cases[] = {
      {"clockwise square", outline({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), 2, 100},
      {"counter-clockwise square", outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 2, 100},
      {"point in a side", outline({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), 2, 100},
      {"repeated point", outline({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}), 2, 100},
      {"three points as they are", outline({{0, 0}, {0, 10}, {10, 0}}), 1, 50},
      // Clockwise with deep notches: its turns' sines sum to the wrong sign, its area does not.
      {"notched clockwise outline",
       outline({{72.003f, -48.554f}, {-34.339f, -70.484f}, {-13.875f, -14.332f}, {-98.993f, 5.55f}, {-18.259f, 4.983f},
                {-9.606f, 8.807f}, {-50.461f, 73.676f}, {5.044f, 55.842f}, {9.035f, 27.912f}, {14.55f, 30.616f},
                {36.694f, 35.918f}, {59.084f, 52.293f}, {54.538f, 32.917f}, {58.317f, 28.098f}, {64.514f, 7.038f}}),
       13, 10157.3866},
      {"collapses to two points", outline({{0, 0}, {10, 0}, {0, 0}}), 0, 0},
      {"empty", OutlinePoints(), 0, 0},
  };
  for (const auto& c : cases) {
    const OutlinePoints t = triangulatePolygon(c.points);
    EXPECT_EQ(t.size(), 3 * c.triangles) << c.what;
    EXPECT_NEAR(area(t), c.area, 1e-3) << c.what;
  }
  // The clockwise square is reversed before clipping.
  OutlinePoints square = outline({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  makeCounterClockwise(square);
  EXPECT_EQ(square[0][0], 10.0f);
}

TEST(PolygonTriangulation, FigureEightSplitsAtItsCrossing) {
  //   (-3,5)  (0,10)       (10,10)
  //        \     \   X   /|      the edges (0,10)-(10,0) and (10,10)-(0,0) cross at X (5, 5)
  //        (0,0)        (10,0)
  const OutlinePoints eight = outline({{-3, 5}, {0, 10}, {10, 0}, {10, 10}, {0, 0}});
  std::vector<OutlinePoints> loops;
  EXPECT_TRUE(splitSelfIntersections(eight, loops));
  ASSERT_EQ(loops.size(), 2u);
  ASSERT_EQ(loops[0].size(), 3u);  // inner: X, then the first vertex after it
  EXPECT_NEAR(loops[0][0][0], 5.0f, 1e-5f);
  EXPECT_EQ(loops[0][1][0], 10.0f);
  EXPECT_EQ(loops[0][1][1], 0.0f);
  ASSERT_EQ(loops[1].size(), 4u);  // outer: its own three vertices and X
  EXPECT_NEAR(loops[1][2][1], 5.0f, 1e-5f);
  EXPECT_NEAR(area(triangulatePolygon(eight)), 25.0 + 40.0, 1e-3);
}

TEST(PolygonTriangulation, OvershootOfTheStartIsCut) {
  // A lasso round a square whose end runs past its start.
  OutlinePoints lasso = outline({{2, 0}, {10, 0}, {10, 10}, {0, 10}, {4, -2}});
  cutClosingCrossing(lasso);
  ASSERT_EQ(lasso.size(), 4u);
  EXPECT_NEAR(lasso[0][0], 10.0f / 3.0f, 1e-5f);
  EXPECT_NEAR(lasso[0][1], 0.0f, 1e-5f);
  EXPECT_NEAR(area(triangulatePolygon(outline({{2, 0}, {10, 0}, {10, 10}, {0, 10}, {4, -2}}))),
              0.5 * (10.0 + 20.0 / 3.0) * 10.0, 1e-3);
}

TEST(PolygonTriangulation, CrossingsOfTheClosingSideFillEveryLobe) {
  //   (-100,100)   (100,100)    a bow tie whose last side crosses its first: both lobes; a
  //        |  \   /  |          star whose closing side crosses two others: its five points
  //        |    X    |          and its middle; the star with a level side through two of
  //        |  /   \  |          its crossings (they lie on a vertex's level)
  //   (-100,-100)  (100,-100)
  const OutlinePoints bowTie = outline({{-100, -100}, {100, 100}, {100, -100}, {-100, 100}});
  EXPECT_NEAR(area(triangulatePolygon(bowTie)), 20000.0, 1e-2);
  const OutlinePoints star = outline({{0, 120}, {70, -100}, {-115, 40}, {115, 40}, {-70, -100}});
  const OutlinePoints level = outline({{0, 100}, {60, -80}, {-100, 40}, {100, 40}, {-60, -80}});
  for (const OutlinePoints* shape : {&star, &level}) {
    const OutlinePoints t = triangulatePolygon(*shape);
    for (double y = -99.5; y < 120; y += 3.0)
      for (double x = -114.5; x < 115; x += 3.0) {
        if (nearSide(*shape, x, y, 0.01)) continue;
        ASSERT_EQ(covered(t, x, y), windingAt(*shape, x, y) != 0) << x << " " << y << " of " << (*shape)[0][1];
      }
  }
  // The middle of the star is filled (it is wound twice).
  EXPECT_EQ(std::abs(windingAt(star, 0, 10)), 2);
  EXPECT_TRUE(covered(triangulatePolygon(star), 0, 10));
}

namespace {
// N points drawn at random in the square of side 100.
OutlinePoints randomOutline(std::mt19937& r_random, int p_count) {
  std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);
  OutlinePoints points;
  for (int i = 0; i < p_count; ++i) points.push_back({coordinate(r_random), coordinate(r_random), 0.0f, 0.0f});
  return points;
}
}  // namespace

TEST(PolygonTriangulation, RandomCrossingOutlinesFillWhatTheyWindRound) {
  std::mt19937 random(11);
  for (int run = 0; run < 60; ++run) {
    OutlinePoints cleaned = randomOutline(random, 4 + run % 12);
    removeDegenerateVertices(cleaned);
    OutlinePoints t;
    if (cleaned.size() < 4 || !fillNonZero(cleaned, t)) continue;
    for (double y = 0.25; y < 100; y += 2.5)
      for (double x = 0.25; x < 100; x += 2.5) {
        if (nearSide(cleaned, x, y, 0.01)) continue;
        ASSERT_EQ(covered(t, x, y), windingAt(cleaned, x, y) != 0) << "run " << run << " at " << x << " " << y << [&] {
          std::string text;
          for (const auto& p : cleaned) text += " (" + std::to_string(p[0]) + "," + std::to_string(p[1]) + ")";
          text += " tri:";
          for (const auto& p : t) text += " (" + std::to_string(p[0]) + "," + std::to_string(p[1]) + ")";
          return text;
        }();
      }
  }
}

TEST(PolygonTriangulation, GuardsRefuseBadLoops) {
  const double xs[] = {0, 10, 10, 10}, ys[] = {0, 0, 0, 10};
  EXPECT_TRUE(earClip(4, xs, ys).empty());  // duplicate point
  const double cx[] = {0, 0, 10}, cy[] = {0, 10, 0};
  EXPECT_TRUE(earClip(3, cx, cy).empty());  // clockwise
  EXPECT_TRUE(earClip(2, cx, cy).empty());
}

TEST(PolygonTriangulation, RandomOutlinesNeverHangOrOverfill) {
  std::mt19937 random(7);
  for (int run = 0; run < 300; ++run) {
    const OutlinePoints t = triangulatePolygon(randomOutline(random, 3 + run % 40));
    EXPECT_EQ(t.size() % 3, 0u);
    for (const auto& p : t) {
      ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
    }
  }
  OutlinePoints wild = outline({{0, 0}, {1e30f, 1}, {NAN, 3}, {-1e30f, 5}, {4, 4}});
  triangulatePolygon(wild);
}
