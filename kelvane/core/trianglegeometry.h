// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Triangle tests and weights for the surface flooder, which fills texture pixels one mesh
// triangle at a time and carries the fill over the triangle's edges into its neighbours:
//   orientation2D    twice the signed area of three pixel positions
//   pointInTriangle  a pixel position inside (or on) a pixel triangle, either winding
//   pixelInTriangle  the same for a triangle given as an array (edges 0: t0-t1, 1: t1-t2, 2: t2-t0)
//   oddEdge          the edge whose side test differs from the other two (2 when all agree)
//   barycentric2D    weights of a point in a flat triangle
//   barycentric3D    weights of a point's projection onto a triangle in space
// Pure functions in single precision. None tests for a degenerate triangle: a zero-area
// triangle gives infinite or NaN weights, and the inside tests then accept exactly the points
// for which all three orientations are 0.
#pragma once

#include <cstdint>

namespace orvo {

struct int2 {
  int32_t x, y;
};
struct float2 {
  float x, y;
};
struct float3 {
  float x, y, z;
};
struct float4 {
  float x, y, z, w;
};

// (a.x − c.x)(b.y − c.y) − (a.y − c.y)(b.x − c.x): positive when a, b, c turn counter-clockwise
// with y up, negative for the other turn, 0 on a line. Each product is rounded to single
// precision and the difference taken in single precision.
float orientation2D(const int2& p_a, const int2& p_b, const int2& p_c);
// False when one of orientation2D(a, b, p), (b, c, p), (c, a, p) is below 0 and another above.
bool pointInTriangle(const int2& p_p, const int2& p_a, const int2& p_b, const int2& p_c);
bool pixelInTriangle(int32_t p_x, int32_t p_y, const int2 p_triangle[3]);
// With s0, s1, s2 the tests "orientation above 0" of edges 0, 1, 2 against the point: 2 when
// s0 equals s1; else 0 when s1 equals s2, else 1. A point beyond one edge gives that edge; a
// point off a corner gives the edge opposite the corner.
int32_t oddEdge(int32_t p_x, int32_t p_y, const int2 p_triangle[3]);
// (cross(b − P, c − P), cross(c − P, a − P), cross(a − P, b − P)) / cross(b − a, c − a), 0: each
// weight its own quotient.
float4 barycentric2D(float p_x, float p_y, const float2& p_a, const float2& p_b, const float2& p_c);
// The weights of p's orthogonal projection onto the plane of a, b, c (the height above the
// plane does not count); the weight of a is (1 − weight of b) − weight of c.
float4 barycentric3D(const float3& p_p, const float3& p_a, const float3& p_b, const float3& p_c);

}  // namespace orvo
