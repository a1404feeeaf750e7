// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/polygontriangles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvo {

namespace {

struct Vec {
  double x, y, z;
};

Vec corner(const float* p_corners, uint32_t p_index) {
  const float* c = p_corners + 3 * size_t(p_index);
  return {c[0], c[1], c[2]};
}
Vec sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Newell's normal: its length is twice the area of the (planar) polygon, its direction the side
// from which the outline turns counter-clockwise.
Vec polygonNormal(const float* p_corners, uint32_t p_count) {
  Vec n{0, 0, 0};
  for (uint32_t i = 0; i < p_count; ++i) {
    const Vec a = corner(p_corners, i), b = corner(p_corners, (i + 1) % p_count);
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

bool fanCovers(const float* p_corners, uint32_t p_count, uint32_t p_apex, const Vec& p_normal) {
  const double area2 = std::sqrt(dot(p_normal, p_normal));
  if (!(area2 > 0.0)) return true;  // no area to turn against
  const Vec unit{p_normal.x / area2, p_normal.y / area2, p_normal.z / area2};
  const Vec apex = corner(p_corners, p_apex);
  for (uint32_t k = 2; k < p_count; ++k) {
    const Vec b = corner(p_corners, (p_apex + k - 1) % p_count), c = corner(p_corners, (p_apex + k) % p_count);
    if (dot(cross(sub(b, apex), sub(c, apex)), unit) < -1e-6 * area2) return false;
  }
  return true;
}

struct Point2 {
  double u, v;
};
double turn(const Point2& a, const Point2& b, const Point2& c) {
  return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// Ear clipping in the plane the normal's largest component leaves, oriented counter-clockwise;
// false when the work left ran out first.
bool earTriangles(const float* p_corners, uint32_t p_count, const Vec& p_normal, uint32_t* r_triangles,
                  uint64_t& r_work) {
  // Taking the ears one by one moves what is left of the ring each time.
  if (uint64_t(p_count) * p_count / 2 > r_work) return false;
  const double ax = std::fabs(p_normal.x), ay = std::fabs(p_normal.y), az = std::fabs(p_normal.z);
  std::vector<Point2> points(p_count);
  for (uint32_t i = 0; i < p_count; ++i) {
    const Vec p = corner(p_corners, i);
    if (az >= ax && az >= ay) points[i] = p_normal.z >= 0 ? Point2{p.x, p.y} : Point2{p.y, p.x};
    else if (ax >= ay) points[i] = p_normal.x >= 0 ? Point2{p.y, p.z} : Point2{p.z, p.y};
    else points[i] = p_normal.y >= 0 ? Point2{p.z, p.x} : Point2{p.x, p.z};
  }
  const double area2 = std::sqrt(dot(p_normal, p_normal));
  std::vector<uint32_t> ring(p_count);
  for (uint32_t i = 0; i < p_count; ++i) ring[i] = i;
  uint32_t* out = r_triangles;
  // The search for the next ear starts at the corner before the last one cut off: the corners
  // there changed, and the ears of most outlines come one after another.
  size_t from = 0;
  while (ring.size() > 3) {
    const size_t m = ring.size();
    size_t ear = m;
    for (size_t j = 0; j < m && ear == m; ++j) {
      // A candidate looks at every corner left, and taking an ear moves them all.
      if (r_work < 2 * m) return false;
      r_work -= m;
      const size_t i = (from + j) % m;
      const uint32_t a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
      const Point2 &pa = points[a], &pb = points[b], &pc = points[c];
      if (turn(pa, pb, pc) <= 1e-9 * area2) continue;  // reflex or flat: no ear
      bool empty = true;
      for (size_t j = 0; j < m && empty; ++j) {
        const uint32_t q = ring[j];
        if (q == a || q == b || q == c) continue;
        const Point2& pq = points[q];
        if ((pq.u == pa.u && pq.v == pa.v) || (pq.u == pb.u && pq.v == pb.v) || (pq.u == pc.u && pq.v == pc.v)) continue;
        empty = !(turn(pa, pb, pq) >= 0 && turn(pb, pc, pq) >= 0 && turn(pc, pa, pq) >= 0);
      }
      if (empty) ear = i;
    }
    // An outline with no ear crosses itself (or is flat): cut off the corner that turns most so
    // the polygon still gets its n - 2 triangles.
    if (ear == m) {
      double best = -INFINITY;
      for (size_t i = 0; i < m; ++i) {
        const double t = turn(points[ring[(i + m - 1) % m]], points[ring[i]], points[ring[(i + 1) % m]]);
        if (t > best) best = t, ear = i;
      }
    }
    *out++ = ring[(ear + m - 1) % m];
    *out++ = ring[ear];
    *out++ = ring[(ear + 1) % m];
    r_work -= std::min<uint64_t>(r_work, m);
    ring.erase(ring.begin() + std::ptrdiff_t(ear));
    from = ear == 0 ? m - 2 : ear - 1;
  }
  out[0] = ring[0], out[1] = ring[1], out[2] = ring[2];
  return true;
}

}  // namespace

bool fanCoversPolygon(const float* p_corners, uint32_t p_count, uint32_t p_apex) {
  return fanCovers(p_corners, p_count, p_apex, polygonNormal(p_corners, p_count));
}

PolygonCover concavePolygonTriangles(const float* p_corners, uint32_t p_count, uint32_t* r_triangles, uint64_t& r_work) {
  if (p_count < 4) return PolygonCover::Fan;
  const Vec normal = polygonNormal(p_corners, p_count);
  if (fanCovers(p_corners, p_count, 0, normal)) return PolygonCover::Fan;
  // The fans of the other corners cost the square of the corners even for a polygon whose ears
  // come at once: only small polygons look for one.
  for (uint32_t apex = 1; apex < p_count && p_count <= kMaxCheckedCorners; ++apex) {
    if (!fanCovers(p_corners, p_count, apex, normal)) continue;
    for (uint32_t k = 2; k < p_count; ++k) {
      *r_triangles++ = apex;
      *r_triangles++ = (apex + k - 1) % p_count;
      *r_triangles++ = (apex + k) % p_count;
    }
    return PolygonCover::Covered;
  }
  // Polygons of the sizes that look for a fan first cut their ears whatever they cost, as they
  // always did; the budget is for the larger ones.
  uint64_t unbounded = UINT64_MAX;
  uint64_t& work = p_count <= kMaxCheckedCorners ? unbounded : r_work;
  return earTriangles(p_corners, p_count, normal, r_triangles, work) ? PolygonCover::Covered : PolygonCover::OverBudget;
}

}  // namespace orvo
