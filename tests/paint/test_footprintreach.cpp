// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "paint/footprintreach.h"

using namespace orvo;
using namespace orvo::LayerPainter;

namespace {

// p through m in the layout's order (rows x, y, z, position), in float as the shader stages work.
void transform(const matrix& p_m, const float p_in[4], float r_out[4]) {
  for (int c = 0; c < 4; ++c)
    r_out[c] = p_m.m[c] * p_in[0] + p_m.m[4 + c] * p_in[1] + p_m.m[8 + c] * p_in[2] + p_m.m[12 + c] * p_in[3];
}

// Whether the paint stage can paint the point: the footprint point (divided by w for screen
// footprints, in front of the eye only) within the reach, and within -1..1 in depth on a surface.
bool paints(const BatchFootprint& p_f, const Vector4& p_world, bool p_screen) {
  const float here[4] = {p_world.x, p_world.y, p_world.z, 1.0f};
  float brush[4], q[4];
  transform(p_f.combined, here, brush);
  if (p_screen) {
    if (!(brush[3] > 1e-6f)) return false;
    const float divided[4] = {brush[0] / brush[3], brush[1] / brush[3], 0.0f, 1.0f};
    transform(p_f.post, divided, q);
  } else {
    transform(p_f.post, brush, q);
    if (std::fabs(brush[2]) > 1.0f) return false;
  }
  const FootprintReach& r = p_f.reach;
  return q[0] >= r.x0 && q[0] <= r.x1 && q[1] >= r.y0 && q[1] <= r.y1;
}

// A look-at camera's clip space (perspective, looking down -z of the view) as the combined matrix.
matrix cameraClip(const float p_eye[3], const float p_at[3], float p_focal) {
  double f[3] = {p_at[0] - p_eye[0], p_at[1] - p_eye[1], p_at[2] - p_eye[2]};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& v : f) v /= fl;
  double s[3] = {f[2], 0.0, -f[0]};  // f x up, up = +y
  const double sl = std::max(1e-9, std::sqrt(s[0] * s[0] + s[2] * s[2]));
  for (double& v : s) v /= sl;
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  matrix m = matrix::identity();
  for (int k = 0; k < 3; ++k) {
    // x = focal (s . (p - eye)), y = focal (u . (p - eye)), w = f . (p - eye); z unused.
    m.m[4 * k + 0] = float(p_focal * s[k]);
    m.m[4 * k + 1] = float(p_focal * u[k]);
    m.m[4 * k + 2] = 0.0f;
    m.m[4 * k + 3] = float(f[k]);
  }
  const double es = s[0] * p_eye[0] + s[2] * p_eye[2];
  const double eu = u[0] * p_eye[0] + u[1] * p_eye[1] + u[2] * p_eye[2];
  const double ef = f[0] * p_eye[0] + f[1] * p_eye[1] + f[2] * p_eye[2];
  m.m[12] = float(-p_focal * es);
  m.m[13] = float(-p_focal * eu);
  m.m[14] = 0.0f;
  m.m[15] = float(-ef);
  return m;
}

// A turned, squeezed and shifted unit footprint: q = A (x, y) + b.
matrix footprintPost(float p_radius, float p_turn, float p_squeeze, float p_x, float p_y) {
  matrix m = matrix::identity();
  const float c = std::cos(p_turn) / p_radius, s = std::sin(p_turn) / p_radius;
  m.m[0] = c;
  m.m[4] = s;
  m.m[1] = -s * p_squeeze;
  m.m[5] = c * p_squeeze;
  m.m[12] = -(c * p_x + s * p_y);
  m.m[13] = -(-s * p_x + c * p_y) * p_squeeze;
  return m;
}

struct Triangle {
  Vector4 world[3];
  float uv[3][2];
};

// Every point of the triangle on a fine barycentric grid that the stage paints lies in the box
// the function gives (which says so); returns how many did.
int checkTriangle(const BatchFootprint& p_f, const Triangle& p_t, bool p_screen, float* r_boxArea = nullptr) {
  const float* uv[3] = {p_t.uv[0], p_t.uv[1], p_t.uv[2]};
  float box[4] = {0, 0, 0, 0};
  const bool any = p_screen ? screenTriangleBox(p_f, p_t.world, uv, box) : planarTriangleBox(p_f, p_t.world, uv, box);
  if (r_boxArea) *r_boxArea = any ? (box[2] - box[0]) * (box[3] - box[1]) : 0.0f;
  constexpr int kSteps = 80;
  int painted = 0;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; i + j <= kSteps; ++j) {
      const float a = float(i) / kSteps, b = float(j) / kSteps, c = 1.0f - a - b;
      const Vector4 p = {a * p_t.world[0].x + b * p_t.world[1].x + c * p_t.world[2].x,
                         a * p_t.world[0].y + b * p_t.world[1].y + c * p_t.world[2].y,
                         a * p_t.world[0].z + b * p_t.world[1].z + c * p_t.world[2].z, 1.0f};
      if (!paints(p_f, p, p_screen)) continue;
      ++painted;
      const float u = a * uv[0][0] + b * uv[1][0] + c * uv[2][0];
      const float v = a * uv[0][1] + b * uv[1][1] + c * uv[2][1];
      const bool inside = any && u >= box[0] - 1e-6f && u <= box[2] + 1e-6f && v >= box[1] - 1e-6f && v <= box[3] + 1e-6f;
      EXPECT_TRUE(inside) << "painted uv " << u << "," << v << " outside the box " << (any ? "" : "(none) ") << box[0]
                          << "," << box[1] << " .. " << box[2] << "," << box[3];
      if (!inside) return -1;
    }
  return painted;
}

}  // namespace

// Screen-aligned footprints seen by cameras among the triangles (some of them reaching behind the
// eye, where w changes sign), in the unit square and in reaches a lookup widened; the boxes hold
// every painted point and most are well inside their triangle's own box.
TEST(FootprintReach, ScreenFootprintsHoldEveryPaintedPoint) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), positive(0.0f, 1.0f);
  int painted = 0, tight = 0, triangles = 0;
  for (int camera = 0; camera < 40; ++camera) {
    const float eye[3] = {2 * unit(random), 1 + positive(random), 2 * unit(random)};
    const float at[3] = {0.3f * unit(random), 0.0f, 0.3f * unit(random)};
    BatchFootprint f;
    f.combined = cameraClip(eye, at, 1.0f + 2.0f * positive(random));
    f.post = footprintPost(0.03f + 0.4f * positive(random), 3.0f * unit(random), 0.5f + positive(random),
                           0.8f * unit(random), 0.8f * unit(random));
    if (camera % 3 == 1) f.reach = {-1.0f - positive(random), 1.0f + positive(random), -1.0f, 1.5f};
    for (int k = 0; k < 12; ++k) {
      Triangle t;
      for (int c = 0; c < 3; ++c) {
        // Around the target, and for every third triangle reaching past the eye.
        const float spread = k % 3 == 0 ? 4.0f : 1.5f;
        t.world[c] = {at[0] + spread * unit(random), 0.5f * unit(random), at[2] + spread * unit(random), 1.0f};
        t.uv[c][0] = positive(random);
        t.uv[c][1] = positive(random);
      }
      float area = 0.0f;
      const int n = checkTriangle(f, t, true, &area);
      ASSERT_GE(n, 0) << "camera " << camera << ", triangle " << k;
      if (n == 0) continue;
      painted += n;
      ++triangles;
      const float u0 = std::min({t.uv[0][0], t.uv[1][0], t.uv[2][0]}), u1 = std::max({t.uv[0][0], t.uv[1][0], t.uv[2][0]});
      const float v0 = std::min({t.uv[0][1], t.uv[1][1], t.uv[2][1]}), v1 = std::max({t.uv[0][1], t.uv[1][1], t.uv[2][1]});
      if (area < 0.5f * (u1 - u0) * (v1 - v0)) ++tight;
    }
  }
  EXPECT_GT(painted, 1000);
  EXPECT_GT(triangles, 40);
  EXPECT_GT(tight, triangles / 4) << "the boxes are hardly smaller than their triangles";
}

// Surface footprints in brush frames turned and scaled at random, with the depth slab.
TEST(FootprintReach, SurfaceFootprintsHoldEveryPaintedPoint) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), positive(0.0f, 1.0f);
  int painted = 0, triangles = 0;
  for (int frame = 0; frame < 40; ++frame) {
    // Into dab space: a turn about a random axis, a scale of 1 / radius and a shift.
    const float a = 3.0f * unit(random), b = 3.0f * unit(random), radius = 0.05f + 0.5f * positive(random);
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const float rows[3][3] = {{ca, sa * cb, sa * sb}, {-sa, ca * cb, ca * sb}, {0.0f, -sb, cb}};
    BatchFootprint f;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) f.combined.m[4 * c + r] = rows[r][c] / radius;
    const float centre[3] = {0.5f * unit(random), 0.5f * unit(random), 0.5f * unit(random)};
    for (int r = 0; r < 3; ++r)
      f.combined.m[12 + r] = -(rows[r][0] * centre[0] + rows[r][1] * centre[1] + rows[r][2] * centre[2]) / radius;
    f.post = footprintPost(1.0f, 3.0f * unit(random), 0.5f + positive(random), 0.3f * unit(random), 0.3f * unit(random));
    if (frame % 3 == 1) f.reach = {-1.4f, 1.0f, -1.0f - positive(random), 1.0f + positive(random)};
    for (int k = 0; k < 12; ++k) {
      Triangle t;
      for (int c = 0; c < 3; ++c) {
        t.world[c] = {centre[0] + unit(random), centre[1] + unit(random), centre[2] + unit(random), 1.0f};
        t.uv[c][0] = positive(random);
        t.uv[c][1] = positive(random);
      }
      const int n = checkTriangle(f, t, false);
      ASSERT_GE(n, 0) << "frame " << frame << ", triangle " << k;
      painted += n;
      triangles += n > 0;
    }
  }
  EXPECT_GT(painted, 1000);
  EXPECT_GT(triangles, 40);
}

// Triangles the footprint cannot paint: behind the eye, beside the footprint on screen, beyond the
// depth slab; a triangle with a corner that is not finite keeps its whole box.
TEST(FootprintReach, TrianglesOutOfReach) {
  const float eye[3] = {0, 1, 0}, at[3] = {0, 0, -1};
  BatchFootprint screen;
  screen.combined = cameraClip(eye, at, 1.0f);
  screen.post = footprintPost(0.1f, 0.0f, 1.0f, 0.0f, 0.0f);
  const float uvs[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  const float* uv[3] = {uvs[0], uvs[1], uvs[2]};
  float box[4];
  const Vector4 behind[3] = {{0, 0, 2, 1}, {1, 0, 3, 1}, {-1, 0, 3, 1}};
  EXPECT_FALSE(screenTriangleBox(screen, behind, uv, box));
  const Vector4 aside[3] = {{3, 0, -1, 1}, {4, 0, -1, 1}, {3, 0, -2, 1}};
  EXPECT_FALSE(screenTriangleBox(screen, aside, uv, box));
  // The floor under the view, reaching behind the eye: painted only near where the view's centre
  // meets it, a small part of the triangle.
  const Vector4 floor[3] = {{-4, 0, 4, 1}, {4, 0, 4, 1}, {0, 0, -8, 1}};
  ASSERT_TRUE(screenTriangleBox(screen, floor, uv, box));
  EXPECT_LT((box[2] - box[0]) * (box[3] - box[1]), 0.05f);
  const Vector4 broken[3] = {{0, 0, -1, 1}, {NAN, 0, -1, 1}, {0, 0, -2, 1}};
  ASSERT_TRUE(screenTriangleBox(screen, broken, uv, box));
  EXPECT_TRUE(box[0] == 0 && box[1] == 0 && box[2] == 1 && box[3] == 1);

  BatchFootprint surface;  // the identity: dab space is world space
  const Vector4 above[3] = {{0, 0, 1.5f, 1}, {1, 0, 1.5f, 1}, {0, 1, 1.5f, 1}};
  EXPECT_FALSE(planarTriangleBox(surface, above, uv, box));
  const Vector4 through[3] = {{-3, -3, 0, 1}, {5, -3, 0, 1}, {-3, 5, 0, 1}};
  ASSERT_TRUE(planarTriangleBox(surface, through, uv, box));
  EXPECT_NEAR(box[0], 2.0f / 8.0f, 0.01f);
  EXPECT_NEAR(box[2], 4.0f / 8.0f, 0.01f);
}

// The reach of a lookup from its border: points beyond a side of the square read that side's
// outermost texels, and a move there that points back into the square widens the reach on that
// side only; moves out of the square keep it. Checked against the paint stage's clamped bilinear
// sampling of the lookup on a grid of points around the square.
TEST(FootprintReach, LookupBorderReach) {
  constexpr int32_t kSize = 8;
  // Rows bottom up (as read back): array row 0 is the lookup's last row, at q.y near +1.
  auto lookupAt = [&](std::vector<float>& r_texels, int32_t p_column, int32_t p_lookupRow) -> float* {
    return &r_texels[(size_t(kSize - 1 - p_lookupRow) * kSize + size_t(p_column)) * 4u];
  };
  struct Case {
    const char* name;
    float left, right, bottom, top;  // red moves of the first and last columns, green of the first and last rows
    FootprintReach want;
  };
  const Case cases[] = {
      {"neutral", 0, 0, 0, 0, {-1, 1, -1, 1}},
      {"pulled in from the right", 0, -0.5f, 0, 0, {-1, 1.5f, -1, 1}},
      {"pulled in from the left", 0.25f, 0, 0, 0, {-1.25f, 1, -1, 1}},
      {"pulled in from the top", 0, 0, 0, -0.3f, {-1, 1, -1, 1.3f}},
      {"pulled in from the bottom", 0, 0, 0.7f, 0, {-1, 1, -1.7f, 1}},
      {"pushed out everywhere", -1000, 1000, -1000, 1000, {-1, 1, -1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<float> texels(size_t(kSize) * kSize * 4u, 0.0f);
    for (int32_t i = 0; i < kSize; ++i) {
      lookupAt(texels, 0, i)[0] = c.left;
      lookupAt(texels, kSize - 1, i)[0] = c.right;
      lookupAt(texels, i, 0)[1] = c.bottom;
      lookupAt(texels, i, kSize - 1)[1] = c.top;
    }
    // A move inside the square changes nothing: points there are within the square anyway.
    lookupAt(texels, 3, 4)[0] = -5.0f;
    FootprintReach reach;
    ASSERT_TRUE(lookupBorderReach(texels.data(), kSize, reach)) << c.name;
    EXPECT_FLOAT_EQ(reach.x0, c.want.x0) << c.name;
    EXPECT_FLOAT_EQ(reach.x1, c.want.x1) << c.name;
    EXPECT_FLOAT_EQ(reach.y0, c.want.y0) << c.name;
    EXPECT_FLOAT_EQ(reach.y1, c.want.y1) << c.name;
    // Every point the stage paints (the moved point within the square) lies in the reach.
    for (float qx = -3.0f; qx <= 3.0f; qx += 0.01f)
      for (float qy = -3.0f; qy <= 3.0f; qy += 0.05f) {
        const float s = std::clamp(qx * 0.5f + 0.5f, 0.0f, 1.0f) * kSize - 0.5f;
        const float t = std::clamp(qy * 0.5f + 0.5f, 0.0f, 1.0f) * kSize - 0.5f;
        const int32_t x = int32_t(std::floor(s)), y = int32_t(std::floor(t));
        const float fx = s - float(x), fy = t - float(y);
        float move[2] = {0, 0};
        for (int k = 0; k < 4; ++k) {
          const int32_t cx = std::clamp(x + (k & 1), 0, kSize - 1), cy = std::clamp(y + (k >> 1), 0, kSize - 1);
          const float w = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
          move[0] += w * lookupAt(texels, cx, cy)[0];
          move[1] += w * lookupAt(texels, cx, cy)[1];
        }
        if (std::fabs(qx + move[0]) > 1.0f || std::fabs(qy + move[1]) > 1.0f) continue;
        ASSERT_TRUE(qx >= reach.x0 - 1e-4f && qx <= reach.x1 + 1e-4f && qy >= reach.y0 - 1e-4f && qy <= reach.y1 + 1e-4f)
            << c.name << ": the point " << qx << "," << qy << " paints outside the reach";
      }
  }
  std::vector<float> texels(size_t(kSize) * kSize * 4u, 0.0f);
  lookupAt(texels, 3, 3)[0] = NAN;  // inside: still known
  FootprintReach reach;
  EXPECT_TRUE(lookupBorderReach(texels.data(), kSize, reach));
  lookupAt(texels, kSize - 1, 2)[0] = NAN;
  EXPECT_FALSE(lookupBorderReach(texels.data(), kSize, reach)) << "a border move that is not finite";
  EXPECT_FALSE(lookupBorderReach(nullptr, kSize, reach));
}
