// Natural cubic splines, checked against a dense double-precision solve of the textbook system
// written here (zero second derivative at both ends, continuous slope at inner points).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/spline.h"

using namespace orvo;

namespace {

Spline makeSpline(const std::vector<std::pair<float, float>>& p_points) {
  Spline spline;
  for (auto [x, y] : p_points) spline.points.push_back({x, y, 0.0f});
  spline.computeDerivatives();
  return spline;
}

// Second derivatives by Gaussian elimination on the full n x n system.
std::vector<double> referenceSecondDerivatives(const std::vector<std::pair<float, float>>& p_points) {
  size_t n = p_points.size();
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  a[0][0] = 1;
  a[n - 1][n - 1] = 1;
  for (size_t i = 1; i + 1 < n; ++i) {
    double h0 = p_points[i].first - p_points[i - 1].first;
    double h1 = p_points[i + 1].first - p_points[i].first;
    a[i][i - 1] = h0 / 6;
    a[i][i] = (h0 + h1) / 3;
    a[i][i + 1] = h1 / 6;
    a[i][n] = (p_points[i + 1].second - p_points[i].second) / h1 -
              (p_points[i].second - p_points[i - 1].second) / h0;
  }
  for (size_t col = 0; col < n; ++col) {
    for (size_t r = 0; r < n; ++r) {
      if (r == col) continue;
      double f = a[r][col] / a[col][col];
      for (size_t c = col; c <= n; ++c) a[r][c] -= f * a[col][c];
    }
  }
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = a[i][n] / a[i][i];
  return out;
}

double referenceEvaluate(const std::vector<std::pair<float, float>>& p_points,
                         const std::vector<double>& p_d2, double p_x) {
  size_t i = 1;
  while (p_points[i].first <= p_x) ++i;
  double x0 = p_points[i - 1].first, x1 = p_points[i].first;
  double h = x1 - x0;
  double a = (x1 - p_x) / h, b = (p_x - x0) / h;
  return a * p_points[i - 1].second + b * p_points[i].second +
         ((a * a * a - a) * p_d2[i - 1] + (b * b * b - b) * p_d2[i]) * h * h / 6;
}

}  // namespace

TEST(MathSpline, EvaluatesTheDocumentedCases) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> points;
    float x, expected;
  };
  const Case cases[] = {
      {"empty", {}, 0.3f, 0.0f},
      {"one point, left", {{2, 7}}, -5, 7},
      {"one point, on it", {{2, 7}}, 2, 7},
      {"one point, right", {{2, 7}}, 10, 7},
      {"line through two points", {{0, 0}, {1, 1}}, 0.5f, 0.5f},
      {"below the first x", {{0, 0.25f}, {0.5f, 1}, {1, 0}}, -1, 0.25f},
      {"at the last x", {{0, 0.25f}, {0.5f, 1}, {1, 0}}, 1, 0},
      {"beyond the last x", {{0, 0.25f}, {0.5f, 1}, {1, 0}}, 3, 0},
      {"on an inner point", {{0, 0.25f}, {0.5f, 1}, {1, 0}}, 0.5f, 1},
      // Middle y'' = -3: ((1/8 - 1/2) x -3) / 6 + 1/2.
      {"hump", {{0, 0}, {1, 1}, {2, 0}}, 0.5f, 0.6875f},
  };
  for (const Case& c : cases) {
    Spline spline = makeSpline(c.points);
    EXPECT_NEAR(spline.evaluate(c.x), c.expected, 1e-6) << c.name;
  }
}

TEST(MathSpline, MatchesAReferenceNaturalSpline) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> gap(0.05f, 1.0f);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  for (int n : {3, 4, 7, 20}) {
    std::vector<std::pair<float, float>> points;
    float x = value(random);
    for (int i = 0; i < n; ++i, x += gap(random)) points.push_back({x, value(random)});
    Spline spline = makeSpline(points);
    std::vector<double> d2 = referenceSecondDerivatives(points);
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(spline.points[i].d2, d2[i], 1e-3 * std::max(1.0, std::fabs(d2[i])));
    float first = points.front().first, last = points.back().first;
    for (int k = 0; k <= 100; ++k) {
      float at = first + (last - first) * float(k) / 100.0f;
      if (at >= last) continue;
      EXPECT_NEAR(spline.evaluate(at), referenceEvaluate(points, d2, at), 1e-4) << "n " << n << " x " << at;
    }
  }
}

TEST(MathSpline, PointsSharingAnXStayFinite) {
  const std::vector<std::vector<std::pair<float, float>>> cases = {
      {{0, 0}, {0, 1}, {1, 1}},
      {{0, 0}, {1, 1}, {1, 0}},
      {{0, 0}, {0.5f, 1}, {0.5f, 0}, {1, 1}},
      {{0, 0}, {0, 1}, {0, 2}},  // every point on one x
      {{0, 0}, {0.5f, 1}, {0.5f, 2}, {0.5f, 3}, {1, 0}},
      {{1, 1}, {1, 2}},
  };
  for (const auto& points : cases) {
    Spline spline = makeSpline(points);
    for (const Spline::Point& p : spline.points) EXPECT_TRUE(std::isfinite(p.d2));
    for (float x : {-0.5f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f})
      EXPECT_TRUE(std::isfinite(spline.evaluate(x))) << x;
  }
  // The curve still passes through the points: a step at the repeated x.
  Spline spline = makeSpline({{0, 0}, {0.5f, 1}, {0.5f, 0}, {1, 1}});
  EXPECT_FLOAT_EQ(spline.evaluate(0.0f), 0.0f);
  EXPECT_NEAR(spline.evaluate(std::nextafter(0.5f, 0.0f)), 1.0f, 1e-3);
  EXPECT_FLOAT_EQ(spline.evaluate(0.5f), 0.0f);
  // Either side of the step is the curve of its own points: the jump does not swing the rest
  // of the curve out to the ends of the range.
  EXPECT_NEAR(spline.evaluate(0.25f), 0.5f, 1e-6);
  EXPECT_NEAR(spline.evaluate(0.75f), 0.5f, 1e-6);
  const std::vector<std::pair<float, float>> left = {{0, 0.2f}, {0.2f, 0.6f}, {0.4f, 0.5f}};
  std::vector<std::pair<float, float>> stepped = left;
  stepped.insert(stepped.end(), {{0.4f, 0.9f}, {0.7f, 0.3f}, {1, 0.8f}});
  spline = makeSpline(stepped);
  std::vector<double> d2 = referenceSecondDerivatives(left);
  for (float x : {0.05f, 0.1f, 0.2f, 0.3f, 0.35f}) EXPECT_NEAR(spline.evaluate(x), referenceEvaluate(left, d2, x), 1e-5) << x;
  for (int k = 0; k <= 100; ++k) {
    float v = spline.evaluate(float(k) / 100.0f);
    EXPECT_TRUE(v > 0.0f && v < 1.1f) << k << " " << v;
  }
}

TEST(MathSpline, NotANumberFindsNoSegmentAndDoesNotReadPastTheEnd) {
  Spline spline = makeSpline({{0, 0}, {0.5f, 1}, {1, 0.5f}});
  EXPECT_FLOAT_EQ(spline.evaluate(std::nanf("")), 0.5f);
}

TEST(MathSpline, PointsOutOfOrderGiveTheCurveOfThePointsInOrder) {
  // A script appends (0.5, 0.8) after (1, 1); the curve must still pass through all three.
  const std::vector<std::pair<float, float>> ordered = {{0, 0}, {0.25f, 0.6f}, {0.5f, 0.8f}, {0.5f, 0.3f}, {1, 1}};
  // The two points on x 0.5 keep their list order in every shuffle: ties are taken in list order.
  const std::vector<std::vector<size_t>> shuffles = {{0, 4, 2, 3, 1}, {4, 1, 0, 2, 3}, {2, 0, 1, 4, 3}};
  Spline reference = makeSpline(ordered);
  for (const auto& shuffle : shuffles) {
    std::vector<std::pair<float, float>> points;
    for (size_t i : shuffle) points.push_back(ordered[i]);
    Spline spline = makeSpline(points);
    for (size_t k = 0; k < shuffle.size(); ++k) {
      EXPECT_EQ(spline.points[k].x, ordered[shuffle[k]].first) << "the list keeps its order";
      EXPECT_FLOAT_EQ(spline.points[k].d2, reference.points[shuffle[k]].d2);
    }
    for (float x : {-0.5f, 0.0f, 0.1f, 0.25f, 0.4f, 0.49f, 0.5f, 0.75f, 0.99f, 1.0f, 2.0f})
      EXPECT_FLOAT_EQ(spline.evaluate(x), reference.evaluate(x)) << "x " << x;
  }
  Spline appended = makeSpline({{0, 0}, {1, 1}, {0.5f, 0.8f}});
  EXPECT_FLOAT_EQ(appended.evaluate(0.5f), 0.8f);
  EXPECT_GT(appended.evaluate(0.75f), 0.8f);
  EXPECT_LT(appended.evaluate(0.25f), 0.8f);
  EXPECT_FLOAT_EQ(appended.evaluate(1.0f), 1.0f);
}

TEST(MathSpline, ADeferredSolveGivesTheCurveOfAnImmediateOne) {
  const std::vector<std::pair<float, float>> points = {{0, 0}, {0.2f, 0.7f}, {0.5f, 0.1f}, {0.9f, 0.95f}, {0.4f, 0.6f}};
  const Spline reference = makeSpline(points);
  Spline deferred;
  for (auto [x, y] : points) {
    deferred.points.push_back({x, y, 0.0f});
    deferred.invalidateDerivatives();
  }
  // A copy made before anything read the curve is just as out of date, and solves on its own.
  const Spline copy = deferred;
  for (float x : {0.0f, 0.1f, 0.3f, 0.45f, 0.7f, 1.0f}) {
    EXPECT_FLOAT_EQ(deferred.evaluate(x), reference.evaluate(x)) << "x " << x;
    EXPECT_FLOAT_EQ(copy.evaluate(x), reference.evaluate(x)) << "copy, x " << x;
  }
  for (size_t i = 0; i < points.size(); ++i) EXPECT_FLOAT_EQ(deferred.points[i].d2, reference.points[i].d2);
  // Moving a point and marking it again: the next read solves the moved curve.
  deferred.points[2].y = 0.9f;
  deferred.invalidateDerivatives();
  Spline moved = reference;
  moved.points[2].y = 0.9f;
  moved.computeDerivatives();
  deferred.ensureDerivatives();
  for (size_t i = 0; i < points.size(); ++i) EXPECT_FLOAT_EQ(deferred.points[i].d2, moved.points[i].d2);
}
