// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/polygontriangulation.h"

#include <algorithm>
#include <cmath>

namespace orvo {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
// The largest share of the kept outline's area that an overshoot of the start may enclose.
constexpr double kOvershootShare = 0.1;
// Slabs thinner than this (view pixels) are filled as they are, without looking for crossings.
constexpr double kThinnestSlab = 1e-4;

// The ring of the ear clipper: neighbours and ear flags per vertex.
struct Ring {
  const double* xs;
  const double* ys;
  std::vector<int32_t> prev, next;
  std::vector<uint8_t> ear;

  Point2 at(int32_t p_i) const { return {xs[p_i], ys[p_i]}; }

  bool inCone(int32_t p_a, int32_t p_b) const {
    const Point2 a = at(p_a), b = at(p_b), a0 = at(prev[p_a]), a1 = at(next[p_a]);
    if (triangleArea(a, a1, a0) >= 0.0) return triangleArea(a, b, a0) > 0.0 && triangleArea(b, a, a1) > 0.0;
    return !(triangleArea(a, b, a1) >= 0.0 && triangleArea(b, a, a0) >= 0.0);
  }

  bool isDiagonalFree(int32_t p_a, int32_t p_b) const {
    const Point2 a = at(p_a), b = at(p_b);
    int32_t c = next[p_a];
    // The ring has at most n vertices; the guard keeps a damaged ring from looping.
    for (size_t steps = 0; c != p_a && steps <= prev.size(); ++steps) {
      const int32_t d = next[c];
      if (c != p_b && d != p_a && d != p_b && segmentsIntersect(a, b, at(c), at(d))) return false;
      c = d;
    }
    return true;
  }

  bool isDiagonal(int32_t p_a, int32_t p_b) const { return inCone(p_a, p_b) && inCone(p_b, p_a) && isDiagonalFree(p_a, p_b); }
};

}  // namespace

double triangleArea(const Point2& p_a, const Point2& p_b, const Point2& p_c) {
  return 0.5 * ((p_b.x - p_a.x) * (p_c.y - p_a.y) - (p_c.x - p_a.x) * (p_b.y - p_a.y));
}

bool isCollinear(const Point2& p_a, const Point2& p_b, const Point2& p_c) {
  auto d2 = [](const Point2& p, const Point2& q) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); };
  const double largest = std::max({d2(p_a, p_b), d2(p_b, p_c), d2(p_a, p_c)});
  return largest <= kEpsilon || std::fabs(2.0 * triangleArea(p_a, p_b, p_c)) <= largest * kEpsilon;
}

bool isBetween(const Point2& p_a, const Point2& p_b, const Point2& p_c) {
  if (!isCollinear(p_a, p_b, p_c)) return false;
  if (std::fabs(p_a.x - p_b.x) > std::fabs(p_a.y - p_b.y))
    return (p_a.x <= p_c.x && p_c.x <= p_b.x) || (p_b.x <= p_c.x && p_c.x <= p_a.x);
  return (p_a.y <= p_c.y && p_c.y <= p_b.y) || (p_b.y <= p_c.y && p_c.y <= p_a.y);
}

bool segmentsCrossProperly(const Point2& p_a, const Point2& p_b, const Point2& p_c, const Point2& p_d) {
  if (isCollinear(p_a, p_b, p_c) || isCollinear(p_a, p_b, p_d) || isCollinear(p_c, p_d, p_a) ||
      isCollinear(p_c, p_d, p_b))
    return false;
  const bool cLeft = triangleArea(p_a, p_b, p_c) > 0.0, dLeft = triangleArea(p_a, p_b, p_d) > 0.0;
  const bool aLeft = triangleArea(p_c, p_d, p_a) > 0.0, bLeft = triangleArea(p_c, p_d, p_b) > 0.0;
  return cLeft != dLeft && aLeft != bLeft;
}

bool segmentsIntersect(const Point2& p_a, const Point2& p_b, const Point2& p_c, const Point2& p_d) {
  return segmentsCrossProperly(p_a, p_b, p_c, p_d) || isBetween(p_a, p_b, p_c) || isBetween(p_a, p_b, p_d) ||
         isBetween(p_c, p_d, p_a) || isBetween(p_c, p_d, p_b);
}

bool segmentCrossPoint(const OutlinePoint& p_p, const OutlinePoint& p_q, const OutlinePoint& p_r,
                       const OutlinePoint& p_s, float r_xy[2]) {
  const float dx = p_q[0] - p_p[0], dy = p_q[1] - p_p[1];
  const float ex = p_s[0] - p_r[0], ey = p_s[1] - p_r[1];
  const float denominator = ey * dx - ex * dy;
  if (!(std::fabs(denominator) >= 0.001f)) return false;
  const float fx = p_p[0] - p_r[0], fy = p_p[1] - p_r[1];
  const float t = (ex * fy - ey * fx) / denominator;  // along PQ
  const float u = (dx * fy - dy * fx) / denominator;  // along RS
  if (!(t > 0.0f && t < 1.0f && u > 0.0f && u < 1.0f)) return false;
  r_xy[0] = p_p[0] + dx * t;
  r_xy[1] = p_p[1] + dy * t;
  return true;
}

double polygonArea(int32_t p_count, const double* p_xs, const double* p_ys) {
  double sum = 0.0;
  for (int32_t i = 0; i < p_count; ++i) {
    const int32_t j = (i + 1) % p_count;
    sum += p_xs[i] * p_ys[j] - p_xs[j] * p_ys[i];
  }
  return 0.5 * sum;
}

double cornerAngleDegrees(const Point2& p_a, const Point2& p_b, const Point2& p_c) {
  const double ux = p_c.x - p_b.x, uy = p_c.y - p_b.y;  // to the next vertex
  const double vx = p_a.x - p_b.x, vy = p_a.y - p_b.y;  // to the previous vertex
  const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
  if (cross == 0.0 && dot == 0.0) return 0.0;
  double angle = std::atan2(cross, dot) * 180.0 / 3.14159265358979323846;
  if (angle < 0.0) angle += 360.0;
  return angle;
}

void removeDegenerateVertices(OutlinePoints& r_points) {
  size_t c = 0, kept = 0;
  while (r_points.size() >= 3 && kept < r_points.size() + 5) {
    const size_t n = r_points.size();
    const OutlinePoint& p = r_points[(c + n - 1) % n];
    const OutlinePoint& v = r_points[c % n];
    const OutlinePoint& q = r_points[(c + 1) % n];
    const float a[3] = {v[0] - p[0], v[1] - p[1], v[2] - p[2]};
    const float b[3] = {q[0] - v[0], q[1] - v[1], q[2] - v[2]};
    const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    bool remove = !(la >= 0.001f) || !(lb >= 0.001f);
    if (!remove) {
      const float dot = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
      remove = dot < -0.9999f || dot > 0.995f;
    }
    if (remove) {
      r_points.erase(r_points.begin() + std::ptrdiff_t(c % n));
      if (c >= r_points.size() && !r_points.empty()) c %= r_points.size();
      kept = 0;
    } else {
      ++c;
      ++kept;
    }
  }
}

void cutClosingCrossing(OutlinePoints& r_points) {
  const size_t n = r_points.size();
  if (n < 4) return;
  float cross[2];
  if (!segmentCrossPoint(r_points[0], r_points[1], r_points[n - 1], r_points[n - 2], cross)) return;
  // Only an overshoot is cut: the piece beyond the crossing (the crossing, the last point and
  // the first) is a sliver beside what the outline keeps. Where that piece is as large as a
  // lobe of its own (a bow tie, a star) it is part of the shape and stays.
  const OutlinePoint& last = r_points[n - 1];
  const OutlinePoint& first = r_points[0];
  const double tail = std::fabs(triangleArea({cross[0], cross[1]}, {last[0], last[1]}, {first[0], first[1]}));
  std::vector<double> xs, ys;
  xs.push_back(cross[0]);
  ys.push_back(cross[1]);
  for (size_t i = 1; i + 1 < n; ++i) {
    xs.push_back(r_points[i][0]);
    ys.push_back(r_points[i][1]);
  }
  const double kept = std::fabs(polygonArea(int32_t(xs.size()), xs.data(), ys.data()));
  if (!(tail <= kOvershootShare * kept)) return;
  r_points[0][0] = cross[0];
  r_points[0][1] = cross[1];
  r_points.pop_back();
}

bool splitSelfIntersections(const OutlinePoints& p_loop, std::vector<OutlinePoints>& r_loops) {
  const size_t n = p_loop.size();
  if (n == 0) return false;
  OutlinePoints outer;
  outer.push_back(p_loop[0]);
  bool split = false;
  for (size_t i = 1; i < n; ++i) {
    size_t next = i;
    for (size_t j = i + 2; j < n; ++j) {
      float x[2];
      if (!segmentCrossPoint(p_loop[i - 1], p_loop[i], p_loop[j - 1], p_loop[j], x)) continue;
      const OutlinePoint crossing = {x[0], x[1], 0.0f, 0.0f};
      outer.push_back(crossing);
      OutlinePoints inner;
      inner.push_back(crossing);
      for (size_t k = i; k < j; ++k) inner.push_back(p_loop[k]);
      // The inner loop is shorter than the one it came from, so the recursion ends.
      splitSelfIntersections(inner, r_loops);
      split = true;
      next = j;
      break;
    }
    i = next;
    outer.push_back(p_loop[i]);
  }
  if (split) {
    splitSelfIntersections(outer, r_loops);
    return true;
  }
  r_loops.push_back(p_loop);
  return false;
}

void makeCounterClockwise(OutlinePoints& r_points) {
  // The orientation is the sign of the signed area. (A sum of the turns between consecutive
  // edge directions, weighted by their sines, misjudges deeply notched outlines, which the ear
  // clipper would then refuse as clockwise.)
  const size_t n = r_points.size();
  double twiceArea = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const OutlinePoint& a = r_points[i];
    const OutlinePoint& b = r_points[(i + 1) % n];
    twiceArea += double(a[0]) * double(b[1]) - double(b[0]) * double(a[1]);
  }
  if (twiceArea < 0.0) std::reverse(r_points.begin(), r_points.end());
}

std::vector<std::array<int32_t, 3>> earClip(int32_t p_count, const double* p_xs, const double* p_ys) {
  std::vector<std::array<int32_t, 3>> triangles;
  const int32_t n = p_count;
  if (n <= 2) return triangles;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = (i + n - 1) % n;
    if (p_xs[i] == p_xs[p] && p_ys[i] == p_ys[p]) return triangles;
  }
  for (int32_t i = 0; i < n; ++i) {
    const Point2 a = {p_xs[(i + n - 1) % n], p_ys[(i + n - 1) % n]}, b = {p_xs[i], p_ys[i]},
                 c = {p_xs[(i + 1) % n], p_ys[(i + 1) % n]};
    if (!(cornerAngleDegrees(a, b, c) > 5.7e-5)) return triangles;
  }
  if (!(polygonArea(n, p_xs, p_ys) > 0.0)) return triangles;
  Ring ring{p_xs, p_ys, std::vector<int32_t>(size_t(n)), std::vector<int32_t>(size_t(n)), std::vector<uint8_t>(size_t(n))};
  for (int32_t i = 0; i < n; ++i) {
    ring.prev[size_t(i)] = (i + n - 1) % n;
    ring.next[size_t(i)] = (i + 1) % n;
  }
  for (int32_t i = 0; i < n; ++i) ring.ear[size_t(i)] = ring.isDiagonal(ring.prev[size_t(i)], ring.next[size_t(i)]);
  triangles.assign(size_t(n - 2), {-1, -1, -1});
  int32_t v = 0, k = 0, stall = 0;
  while (k < n - 3) {
    const int32_t following = ring.next[size_t(v)];
    if (ring.ear[size_t(v)]) {
      const int32_t p = ring.prev[size_t(v)], q = ring.next[size_t(v)];
      ring.next[size_t(p)] = q;
      ring.prev[size_t(q)] = p;
      ring.ear[size_t(p)] = ring.isDiagonal(ring.prev[size_t(p)], q);
      ring.ear[size_t(q)] = ring.isDiagonal(p, ring.next[size_t(q)]);
      triangles[size_t(k)] = {q, p, v};
      ++k;
      stall = 0;
    }
    if (stall + 1 > 2 * n) {
      ++k;
      stall = 0;
    } else {
      ++stall;
    }
    v = following;
  }
  triangles[size_t(k)] = {ring.next[size_t(v)], ring.prev[size_t(v)], v};
  return triangles;
}

OutlinePoints triangulateLoop(OutlinePoints p_loop) {
  OutlinePoints out;
  if (!p_loop.empty()) {
    const OutlinePoint first = p_loop[0];
    while (p_loop.size() >= 4) {
      bool dropped = false;
      for (size_t i = p_loop.size() - 1; i >= 4; --i) {
        float x[2];
        if (segmentCrossPoint(p_loop[i], p_loop[i - 1], p_loop.back(), first, x)) {
          p_loop.pop_back();
          dropped = true;
          break;
        }
      }
      if (!dropped) break;
    }
  }
  if (p_loop.size() < 3) return out;
  makeCounterClockwise(p_loop);
  const int32_t n = int32_t(p_loop.size());
  std::vector<double> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    xs[size_t(i)] = p_loop[size_t(i)][0];
    ys[size_t(i)] = p_loop[size_t(i)][1];
  }
  const std::vector<std::array<int32_t, 3>> triangles = earClip(n, xs.data(), ys.data());
  for (const std::array<int32_t, 3>& t : triangles)
    for (int32_t index : t)
      if (index >= 0) out.push_back({float(xs[size_t(index)]), float(ys[size_t(index)]), 0.0f, 0.0f});
  return out;
}

namespace {

// One side of the outline as the slab fill sees it: from its lower end to its upper end, with
// +1 when the outline runs up it and -1 when it runs down.
struct SlabEdge {
  double x0, y0, x1, y1;
  int32_t winding;
  double xAt(double p_y) const { return y1 > y0 ? x0 + (x1 - x0) * (p_y - y0) / (y1 - y0) : x0; }
};

struct SlabFill {
  const std::vector<SlabEdge>& edges;
  OutlinePoints& out;
  bool crossed = false;
  double area = 0.0;

  void addTriangle(double p_ax, double p_ay, double p_bx, double p_by, double p_cx, double p_cy) {
    // Judged as drawn: corners apart in doubles may meet in floats.
    const OutlinePoint a = {float(p_ax), float(p_ay), 0.0f, 0.0f}, b = {float(p_bx), float(p_by), 0.0f, 0.0f},
                       c = {float(p_cx), float(p_cy), 0.0f, 0.0f};
    const double size = std::fabs(triangleArea({a[0], a[1]}, {b[0], b[1]}, {c[0], c[1]}));
    if (!(size > 0.0)) return;
    area += size;
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
  }

  // The band y0..y1, which no vertex lies strictly inside, over the sides spanning it. Where
  // two sides swap places inside the band they cross there: the band is cut at the crossing,
  // so that in every band filled the sides keep their order and the winding between two
  // neighbours is constant.
  void band(double p_y0, double p_y1, const std::vector<int32_t>& p_active, int32_t p_depth) {
    struct At {
      double bottom, top, middle;
      int32_t winding;
    };
    std::vector<At> sides;
    sides.reserve(p_active.size());
    const double middle = 0.5 * (p_y0 + p_y1);
    for (int32_t index : p_active) {
      const SlabEdge& e = edges[size_t(index)];
      sides.push_back({e.xAt(p_y0), e.xAt(p_y1), e.xAt(middle), e.winding});
    }
    std::sort(sides.begin(), sides.end(), [](const At& a, const At& b) { return a.middle < b.middle; });
    if (p_y1 - p_y0 > kThinnestSlab && p_depth < 64) {
      double cut = p_y1;
      for (size_t i = 0; i + 1 < sides.size(); ++i) {
        const At &a = sides[i], &b = sides[i + 1];
        const double below = b.bottom - a.bottom, above = b.top - a.top;
        if ((below < 0.0) == (above < 0.0) || below == above) continue;
        const double t = below / (below - above);
        const double y = p_y0 + t * (p_y1 - p_y0);
        if (y > p_y0 && y < p_y1) cut = std::min(cut, y);
      }
      if (cut < p_y1) {
        crossed = true;
        band(p_y0, cut, p_active, p_depth + 1);
        band(cut, p_y1, p_active, p_depth + 1);
        return;
      }
    }
    int32_t winding = 0;
    const At* left = nullptr;
    for (const At& side : sides) {
      const int32_t before = winding;
      winding += side.winding;
      if (before == 0 && winding != 0) left = &side;
      if (before != 0 && winding == 0 && left) {
        addTriangle(left->bottom, p_y0, side.bottom, p_y0, side.top, p_y1);
        addTriangle(left->bottom, p_y0, side.top, p_y1, left->top, p_y1);
        left = nullptr;
      }
    }
  }
};

}  // namespace

bool fillNonZero(const OutlinePoints& p_points, OutlinePoints& r_triangles) {
  r_triangles.clear();
  const size_t n = p_points.size();
  if (n < 3) return false;
  for (const OutlinePoint& p : p_points)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  std::vector<SlabEdge> edges;
  std::vector<double> levels;
  for (size_t i = 0; i < n; ++i) {
    const OutlinePoint& a = p_points[i];
    const OutlinePoint& b = p_points[(i + 1) % n];
    levels.push_back(a[1]);
    if (a[1] == b[1]) continue;  // a level side bounds no band
    if (a[1] < b[1]) edges.push_back({a[0], a[1], b[0], b[1], 1});
    else edges.push_back({b[0], b[1], a[0], a[1], -1});
  }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  std::vector<int32_t> order(edges.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return edges[size_t(a)].y0 < edges[size_t(b)].y0; });
  SlabFill fill{edges, r_triangles};
  std::vector<int32_t> active;
  size_t next = 0;
  for (size_t k = 0; k + 1 < levels.size(); ++k) {
    const double y0 = levels[k], y1 = levels[k + 1];
    active.erase(std::remove_if(active.begin(), active.end(), [&](int32_t e) { return edges[size_t(e)].y1 <= y0; }),
                 active.end());
    while (next < order.size() && edges[size_t(order[next])].y0 <= y0) active.push_back(order[next++]);
    if (active.size() >= 2) fill.band(y0, y1, active, 0);
  }
  if (fill.crossed) return true;
  // Sides that cross exactly on a vertex's level swap places between two bands, not inside
  // one. Any crossing leaves regions wound twice or against the rest, so the filled area then
  // differs from the outline's signed area, which counts each region by its winding.
  std::vector<double> xs(n), ys(n);
  for (size_t i = 0; i < n; ++i) {
    xs[i] = p_points[i][0];
    ys[i] = p_points[i][1];
  }
  const double signedArea = std::fabs(polygonArea(int32_t(n), xs.data(), ys.data()));
  return std::fabs(fill.area - signedArea) > 1e-6 * std::max({1.0, signedArea, fill.area});
}

OutlinePoints triangulatePolygon(OutlinePoints p_points) {
  OutlinePoints out;
  if (p_points.empty()) return out;
  removeDegenerateVertices(p_points);
  if (p_points.size() == 3) {
    for (const OutlinePoint& p : p_points) out.push_back({p[0], p[1], 0.0f, 0.0f});
    return out;
  }
  if (p_points.size() >= 4) cutClosingCrossing(p_points);
  // An outline that crosses itself, anywhere including its closing side, is filled by its
  // winding: every point it goes round. A simple one is ear clipped.
  OutlinePoints crossing;
  if (fillNonZero(p_points, crossing)) return crossing;
  std::vector<OutlinePoints> loops;
  splitSelfIntersections(p_points, loops);
  for (const OutlinePoints& loop : loops) {
    const OutlinePoints triangles = triangulateLoop(loop);
    out.insert(out.end(), triangles.begin(), triangles.end());
  }
  return out;
}

}  // namespace orvo
