#include "core/spline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace orvo {

namespace {

// The natural spline's second derivatives of points already in increasing x.
using Point = Spline::Point;

void solveRun(Point* points, size_t n) {
  // One row per point: sub-diagonal, diagonal, super-diagonal; the right-hand side lives in
  // the points' d2 until the solve turns it into the second derivative.
  std::unique_ptr<float[]> rows(new float[3 * n]);
  float* sub = rows.get();
  float* diag = sub + n;
  float* super = diag + n;

  // Natural ends: y'' = 0.
  sub[0] = super[0] = 0.0f;
  diag[0] = 1.0f;
  points[0].d2 = 0.0f;
  sub[n - 1] = super[n - 1] = 0.0f;
  diag[n - 1] = 1.0f;
  points[n - 1].d2 = 0.0f;

  for (size_t i = 1; i + 1 < n; ++i) {
    const Point& before = points[i - 1];
    const Point& at = points[i];
    const Point& after = points[i + 1];
    sub[i] = (at.x - before.x) / 6.0f;
    diag[i] = (after.x - before.x) / 3.0f;
    super[i] = (after.x - at.x) / 6.0f;
    points[i].d2 = (after.y - at.y) / std::max(after.x - at.x, 0.001f) -
                   (at.y - before.y) / std::max(at.x - before.x, 0.001f);
  }

  // Eliminate the sub-diagonal, first row to last.
  for (size_t i = 1; i < n; ++i) {
    if (diag[i - 1] == 0.0f) {
      // A row with nothing on it (an x that is not a number) gets no curvature rather than
      // spreading a division by zero over the whole curve.
      diag[i - 1] = 1.0f;
      super[i - 1] = 0.0f;
      points[i - 1].d2 = 0.0f;
    }
    float k = sub[i] / diag[i - 1];
    diag[i] -= k * super[i - 1];
    points[i].d2 -= k * points[i - 1].d2;
  }
  // Eliminate the super-diagonal, last row to first, then divide by the diagonal.
  for (size_t i = n - 1; i-- > 0;) {
    float k = super[i] / diag[i + 1];
    points[i].d2 -= k * points[i + 1].d2;
  }
  for (size_t i = 0; i < n; ++i) points[i].d2 /= diag[i];
}

// Points on one x make a step: the curve left of the step and the one right of it are each a
// natural spline of their own points, so the jump does not bend the rest of the curve.
void solveOrdered(Point* points, size_t n) {
  size_t start = 0;
  for (size_t i = 1; i < n; ++i) {
    if (points[i].x == points[i - 1].x) {
      solveRun(points + start, i - start);
      start = i;
    }
  }
  solveRun(points + start, n - start);
}

}  // namespace

void Spline::ensureDerivatives() const {
  // No Spline that is marked is itself const: only a non-const owner can mark one.
  if (m_derivativesStale) const_cast<Spline*>(this)->computeDerivatives();
}

void Spline::computeDerivatives() {
  m_derivativesStale = false;
  const size_t n = points.size();
  if (n == 0) return;
  auto byX = [](const Point& a, const Point& b) { return a.x < b.x; };
  if (std::is_sorted(points.begin(), points.end(), byX)) {
    solveOrdered(points.data(), n);
    return;
  }
  // A list that is not in increasing x (a script appends or moves points where it likes) is
  // solved in x order, ties kept in list order, and each point gets its own derivative back.
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return points[a].x < points[b].x; });
  std::vector<Point> ordered(n);
  for (size_t i = 0; i < n; ++i) ordered[i] = points[order[i]];
  solveOrdered(ordered.data(), n);
  for (size_t i = 0; i < n; ++i) points[order[i]].d2 = ordered[i].d2;
}

void Spline::resetToIdentity() {
  m_derivativesStale = false;
  points.clear();
  points.push_back({0.0f, 0.0f, 0.0f});
  points.push_back({1.0f, 1.0f, 0.0f});
}

float Spline::evaluate(float p_x) const {
  ensureDerivatives();
  const size_t n = points.size();
  if (n == 0) return 0.0f;
  // One pass over the points in any list order, as if they were in increasing x with ties in
  // list order: the lowest and highest points, the last point at or below p_x and the first
  // one above it. On an ordered list these are the first, the last and neighbours i-1 and i.
  const Point* low = &points[0];
  const Point* high = &points[0];
  const Point* before = nullptr;
  const Point* after = nullptr;
  for (const Point& p : points) {
    if (p.x < low->x) low = &p;
    if (p.x >= high->x) high = &p;
    if (p.x <= p_x) {
      if (!before || p.x >= before->x) before = &p;
    } else if (p.x > p_x) {
      if (!after || p.x < after->x) after = &p;
    }
  }
  if (p_x <= low->x) return low->y;
  if (p_x >= high->x) return high->y;
  // Only a NaN x passes both end tests and finds no bracketing points.
  if (!before || !after) return high->y;
  const Point& a = *before;
  const Point& b = *after;
  float h = b.x - a.x;
  float t = (p_x - a.x) / h;
  float s = 1.0f - t;
  return ((s * s * s - s) * a.d2 + (t * t * t - t) * b.d2) * h * h / 6.0f + s * a.y + t * b.y;
}

}  // namespace orvo
