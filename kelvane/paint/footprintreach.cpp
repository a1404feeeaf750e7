// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/footprintreach.h"

#include <algorithm>
#include <cmath>

namespace orvo::LayerPainter {

namespace {

// A point through a 4 x 4 matrix in the layout's order (rows x, y, z, position), w kept.
Vector4 mul4(const matrix& p_m, const Vector4& p_v) {
  const float* m = p_m.m;
  return {m[0] * p_v.x + m[4] * p_v.y + m[8] * p_v.z + m[12] * p_v.w,
          m[1] * p_v.x + m[5] * p_v.y + m[9] * p_v.z + m[13] * p_v.w,
          m[2] * p_v.x + m[6] * p_v.y + m[10] * p_v.z + m[14] * p_v.w,
          m[3] * p_v.x + m[7] * p_v.y + m[11] * p_v.z + m[15] * p_v.w};
}

}  // namespace

// The UV box (u0, v0, u1, v1) of the part of one triangle a footprint without the divide by w
// can paint; false when it paints none of it. Within the triangle the footprint point is an
// affine function of the texture coordinates: the reach's corners taken back through it bound
// the painted part.
bool planarTriangleBox(const BatchFootprint& p_f, const Vector4 p_world[3], const float* const p_uv[3],
                       float r_box[4]) {
  Vector4 q[3];
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  bool finite = true;
  for (int k = 0; k < 3; ++k) {
    const Vector4 brush = mul4(p_f.combined, p_world[k]);
    q[k] = mul4(p_f.post, brush);
    const float at[3] = {q[k].x, q[k].y, brush.z};
    for (int c = 0; c < 3; ++c) {
      finite = finite && std::isfinite(at[c]);
      lo[c] = std::min(lo[c], at[c]);
      hi[c] = std::max(hi[c], at[c]);
    }
  }
  const FootprintReach& r = p_f.reach;
  const float x0 = r.x0 * kFootprintMargin, x1 = r.x1 * kFootprintMargin, y0 = r.y0 * kFootprintMargin, y1 = r.y1 * kFootprintMargin;
  if (finite && !(lo[0] <= x1 && hi[0] >= x0 && lo[1] <= y1 && hi[1] >= y0 && lo[2] <= kFootprintMargin && hi[2] >= -kFootprintMargin))
    return false;
  const float *t0 = p_uv[0], *t1 = p_uv[1], *t2 = p_uv[2];
  r_box[0] = std::min({t0[0], t1[0], t2[0]});
  r_box[1] = std::min({t0[1], t1[1], t2[1]});
  r_box[2] = std::max({t0[0], t1[0], t2[0]});
  r_box[3] = std::max({t0[1], t1[1], t2[1]});
  const double e00 = double(t1[0]) - t0[0], e01 = double(t2[0]) - t0[0];
  const double e10 = double(t1[1]) - t0[1], e11 = double(t2[1]) - t0[1];
  const double uvDet = e00 * e11 - e01 * e10;
  if (!finite || !(std::fabs(uvDet) > 1e-30)) return true;
  // d(q)/d(uv) = [q1 - q0, q2 - q0] [t1 - t0, t2 - t0]^-1.
  const double i00 = e11 / uvDet, i01 = -e01 / uvDet, i10 = -e10 / uvDet, i11 = e00 / uvDet;
  const double d00 = double(q[1].x) - q[0].x, d01 = double(q[2].x) - q[0].x;
  const double d10 = double(q[1].y) - q[0].y, d11 = double(q[2].y) - q[0].y;
  const double m00 = d00 * i00 + d01 * i10, m01 = d00 * i01 + d01 * i11;
  const double m10 = d10 * i00 + d11 * i10, m11 = d10 * i01 + d11 * i11;
  const double det = m00 * m11 - m01 * m10;
  if (!(std::fabs(det) > 1e-30) || !std::isfinite(det)) return true;
  double pu0 = 1e300, pu1 = -1e300, pv0 = 1e300, pv1 = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    const double qx = ((corner & 1) ? x1 : x0) - q[0].x;
    const double qy = ((corner & 2) ? y1 : y0) - q[0].y;
    const double pu = t0[0] + (m11 * qx - m01 * qy) / det;
    const double pv = t0[1] + (-m10 * qx + m00 * qy) / det;
    pu0 = std::min(pu0, pu), pu1 = std::max(pu1, pu);
    pv0 = std::min(pv0, pv), pv1 = std::max(pv1, pv);
  }
  if (std::isfinite(pu0) && std::isfinite(pu1) && std::isfinite(pv0) && std::isfinite(pv1)) {
    r_box[0] = float(std::max(double(r_box[0]), pu0));
    r_box[1] = float(std::max(double(r_box[1]), pv0));
    r_box[2] = float(std::min(double(r_box[2]), pu1));
    r_box[3] = float(std::min(double(r_box[3]), pv1));
  }
  return r_box[0] <= r_box[2] && r_box[1] <= r_box[3];
}

// The same for a screen-aligned footprint, whose point is (X / w, Y / w) with X, Y and w affine
// over the triangle: where it lies in the reach with w > 0 is where X - x1 w <= 0, x0 w - X <= 0
// (and the same in y) and w >= 0, so the painted part is the triangle clipped by five half
// planes in texture space. Each plane is widened a little for the float work of the shader.
bool screenTriangleBox(const BatchFootprint& p_f, const Vector4 p_world[3], const float* const p_uv[3],
                       float r_box[4]) {
  // Per corner: u, v, then the five plane functions (>= 0 inside).
  struct Corner {
    double at[7];
  };
  Corner corners[3];
  double scale = 0.0;
  const FootprintReach& r = p_f.reach;
  const double x0 = double(r.x0) * kFootprintMargin, x1 = double(r.x1) * kFootprintMargin;
  const double y0 = double(r.y0) * kFootprintMargin, y1 = double(r.y1) * kFootprintMargin;
  for (int k = 0; k < 3; ++k) {
    const float* m = p_f.combined.m;
    const Vector4& p = p_world[k];
    double b[4], size[4];
    for (int c = 0; c < 4; ++c) {
      b[c] = double(m[c]) * p.x + double(m[4 + c]) * p.y + double(m[8 + c]) * p.z + double(m[12 + c]) * p.w;
      size[c] = std::fabs(double(m[c]) * p.x) + std::fabs(double(m[4 + c]) * p.y) + std::fabs(double(m[8 + c]) * p.z) +
                std::fabs(double(m[12 + c]) * p.w);
    }
    const float* t = p_f.post.m;
    const double X = double(t[0]) * b[0] + double(t[4]) * b[1] + double(t[12]) * b[3];
    const double Y = double(t[1]) * b[0] + double(t[5]) * b[1] + double(t[13]) * b[3];
    const double sizeX = std::fabs(double(t[0])) * size[0] + std::fabs(double(t[4])) * size[1] + std::fabs(double(t[12])) * size[3];
    const double sizeY = std::fabs(double(t[1])) * size[0] + std::fabs(double(t[5])) * size[1] + std::fabs(double(t[13])) * size[3];
    scale = std::max({scale, sizeX, sizeY, size[3] * std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1), 1.0})});
    Corner& c = corners[k];
    c.at[0] = p_uv[k][0];
    c.at[1] = p_uv[k][1];
    c.at[2] = b[3];
    c.at[3] = x1 * b[3] - X;
    c.at[4] = X - x0 * b[3];
    c.at[5] = y1 * b[3] - Y;
    c.at[6] = Y - y0 * b[3];
  }
  const double slack = 1e-5 * scale;
  bool finite = std::isfinite(slack);
  for (const Corner& c : corners)
    for (double value : c.at) finite = finite && std::isfinite(value);
  if (!finite) {
    // Nothing to clip with: the whole triangle.
    r_box[0] = std::min({p_uv[0][0], p_uv[1][0], p_uv[2][0]});
    r_box[1] = std::min({p_uv[0][1], p_uv[1][1], p_uv[2][1]});
    r_box[2] = std::max({p_uv[0][0], p_uv[1][0], p_uv[2][0]});
    r_box[3] = std::max({p_uv[0][1], p_uv[1][1], p_uv[2][1]});
    return true;
  }
  // A triangle clipped by five planes keeps at most eight corners; should rounding ever make
  // more, the whole triangle is kept.
  constexpr int32_t kCorners = 16;
  Corner polygon[kCorners], clipped[kCorners];
  bool overflow = false;
  int32_t n = 3;
  std::copy(corners, corners + 3, polygon);
  for (int plane = 2; plane < 7 && n > 0; ++plane) {
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
      const Corner& a = polygon[i];
      const Corner& b = polygon[(i + 1) % n];
      const double fa = a.at[plane] + slack, fb = b.at[plane] + slack;
      if (kept + 2 > kCorners) {
        overflow = true;
        break;
      }
      if (fa >= 0.0) clipped[kept++] = a;
      if ((fa >= 0.0) != (fb >= 0.0)) {
        const double t = fa / (fa - fb);
        Corner& cut = clipped[kept++];
        for (int c = 0; c < 7; ++c) cut.at[c] = a.at[c] + (b.at[c] - a.at[c]) * t;
      }
    }
    if (overflow) {
      n = 3;
      std::copy(corners, corners + 3, polygon);
      break;
    }
    n = kept;
    std::copy(clipped, clipped + n, polygon);
  }
  if (n == 0) return false;
  double u0 = 1e300, v0 = 1e300, u1 = -1e300, v1 = -1e300;
  for (int32_t i = 0; i < n; ++i) {
    const Corner& c = polygon[i];
    u0 = std::min(u0, c.at[0]), u1 = std::max(u1, c.at[0]);
    v0 = std::min(v0, c.at[1]), v1 = std::max(v1, c.at[1]);
  }
  r_box[0] = float(u0), r_box[1] = float(v0), r_box[2] = float(u1), r_box[3] = float(v1);
  return true;
}

bool lookupBorderReach(const float* p_texels, int32_t p_size, FootprintReach& r_reach) {
  if (!p_texels || p_size < 1) return false;
  // A point beyond the square reads the outermost texels of its side (two, for the sampler's
  // rounding) with linear filtering, so its move lies between theirs, and it paints while the
  // moved point is within the square: beyond x = 1 while q.x + m.x <= 1.
  const auto at = [&](int32_t p_column, int32_t p_lookupRow, int p_channel) {
    const int32_t row = p_size - 1 - p_lookupRow;  // rows arrive bottom up
    return p_texels[(size_t(row) * size_t(p_size) + size_t(p_column)) * 4u + size_t(p_channel)];
  };
  float leftMax = -1e30f, rightMin = 1e30f, bottomMax = -1e30f, topMin = 1e30f;
  const int32_t edges = std::min<int32_t>(2, p_size);
  bool finite = true;
  for (int32_t i = 0; i < p_size; ++i)
    for (int32_t edge = 0; edge < edges; ++edge) {
      const float left = at(edge, i, 0), right = at(p_size - 1 - edge, i, 0);
      const float bottom = at(i, edge, 1), top = at(i, p_size - 1 - edge, 1);
      finite = finite && std::isfinite(left) && std::isfinite(right) && std::isfinite(bottom) && std::isfinite(top);
      leftMax = std::max(leftMax, left);
      rightMin = std::min(rightMin, right);
      bottomMax = std::max(bottomMax, bottom);
      topMin = std::min(topMin, top);
    }
  if (!finite) return false;
  r_reach.x0 = std::min(-1.0f, -1.0f - leftMax);
  r_reach.x1 = std::max(1.0f, 1.0f - rightMin);
  r_reach.y0 = std::min(-1.0f, -1.0f - bottomMax);
  r_reach.y1 = std::max(1.0f, 1.0f - topMin);
  return true;
}

}  // namespace orvo::LayerPainter
