// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "core/trianglegeometry.h"

namespace orvo {

namespace {

// Twice the signed area of the triangle spanned by the two vectors.
float cross2(float p_ux, float p_uy, float p_vx, float p_vy) { return p_ux * p_vy - p_uy * p_vx; }

float dot3(const float3& p_a, const float3& p_b) { return p_a.x * p_b.x + p_a.y * p_b.y + p_a.z * p_b.z; }

float3 sub3(const float3& p_a, const float3& p_b) { return {p_a.x - p_b.x, p_a.y - p_b.y, p_a.z - p_b.z}; }

float3 cross3(const float3& p_a, const float3& p_b) {
  return {p_a.y * p_b.z - p_a.z * p_b.y, p_a.z * p_b.x - p_a.x * p_b.z, p_a.x * p_b.y - p_a.y * p_b.x};
}

}  // namespace

float orientation2D(const int2& p_a, const int2& p_b, const int2& p_c) {
  // The differences are taken wide so that far-apart positions cannot overflow; each exact
  // product is then rounded to single precision.
  const int64_t ax = int64_t(p_a.x) - p_c.x, ay = int64_t(p_a.y) - p_c.y;
  const int64_t bx = int64_t(p_b.x) - p_c.x, by = int64_t(p_b.y) - p_c.y;
  const float first = float(double(ax) * double(by));
  const float second = float(double(ay) * double(bx));
  return first - second;
}

bool pointInTriangle(const int2& p_p, const int2& p_a, const int2& p_b, const int2& p_c) {
  const float e0 = orientation2D(p_a, p_b, p_p);
  const float e1 = orientation2D(p_b, p_c, p_p);
  const float e2 = orientation2D(p_c, p_a, p_p);
  // An orientation of 0 sets neither flag, so points on an edge count as inside. For (0,0), (4,0),
  // (0,4) the point (1,1) gives 4, 8 and 4: one sign, inside.
  const bool negative = e0 < 0.0f || e1 < 0.0f || e2 < 0.0f;
  const bool positive = e0 > 0.0f || e1 > 0.0f || e2 > 0.0f;
  return !(negative && positive);
}

bool pixelInTriangle(int32_t p_x, int32_t p_y, const int2 p_triangle[3]) {
  return pointInTriangle(int2{p_x, p_y}, p_triangle[0], p_triangle[1], p_triangle[2]);
}

int32_t oddEdge(int32_t p_x, int32_t p_y, const int2 p_triangle[3]) {
  const int2 p{p_x, p_y};
  const bool s0 = orientation2D(p_triangle[0], p_triangle[1], p) > 0.0f;
  const bool s1 = orientation2D(p_triangle[1], p_triangle[2], p) > 0.0f;
  // From here on s0 and s1 differ, so s2 must side with one of them and the other is the odd edge.
  // For (0,0), (4,0), (0,4) and the point (5,5) the orientations are 20, -24 and 20, which gives
  // edge 1.
  if (s0 == s1) return 2;
  const bool s2 = orientation2D(p_triangle[2], p_triangle[0], p) > 0.0f;
  return s1 == s2 ? 0 : 1;
}

float4 barycentric2D(float p_x, float p_y, const float2& p_a, const float2& p_b, const float2& p_c) {
  const float d = cross2(p_b.x - p_a.x, p_b.y - p_a.y, p_c.x - p_a.x, p_c.y - p_a.y);
  const float ax = p_a.x - p_x, ay = p_a.y - p_y;
  const float bx = p_b.x - p_x, by = p_b.y - p_y;
  const float cx = p_c.x - p_x, cy = p_c.y - p_y;
  // Each numerator belongs to the part triangle opposite its corner. Dividing by the signed d
  // cancels the winding. With (0,0), (4,0), (0,4) and P (1,1), d is 16 and the weights are 0.5,
  // 0.25 and 0.25.
  return {cross2(bx, by, cx, cy) / d, cross2(cx, cy, ax, ay) / d, cross2(ax, ay, bx, by) / d, 0.0f};
}

float4 barycentric3D(const float3& p_p, const float3& p_a, const float3& p_b, const float3& p_c) {
  const float3 e1 = sub3(p_b, p_a), e2 = sub3(p_c, p_a), d = sub3(p_p, p_a);
  const float3 n = cross3(e1, e2);
  // n2 lies in the plane at right angles to e2, and n1 likewise to e1. Being perpendicular to n,
  // they drop any height of the point above the plane.
  const float3 n2 = cross3(n, e2), n1 = cross3(n, e1);
  // Distance from edge a-c, scaled by that of b: 0 on the edge, 1 at b.
  const float wb = dot3(n2, d) / dot3(n2, e1);
  const float wc = dot3(n1, d) / dot3(n1, e2);
  return {(1.0f - wb) - wc, wb, wc, 0.0f};
}

}  // namespace orvo
