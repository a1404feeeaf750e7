// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Triangulation of hand-drawn outlines (lasso and polygon selections, in view pixels).
//
//   points ─> removeDegenerateVertices ─> cutClosingCrossing ─> fillNonZero ─> crosses itself?
//     yes: fillNonZero's bands ─> triangle points
//     no:  splitSelfIntersections ─> per loop: triangulateLoop (makeCounterClockwise, earClip)
//
// The cleaning drops repeated points, near-straight runs and spikes, and an overshoot of the
// start that encloses only a sliver. An outline that still crosses itself (its closing side
// included) is filled by its non-zero winding in horizontal bands: a bow tie gives both lobes,
// a star its points and its middle. A simple one is ear clipped; a loop that fails the ear
// clipper's guards (duplicate points, zero-angle spikes, no positive area) gives no triangles,
// and ear clipping that finds no ear within 2n steps skips one triangle instead of looping.
// Nothing here fails otherwise: any input ends.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orvo {

using OutlinePoint = std::array<float, 4>;  // x, y, z, w
using OutlinePoints = std::vector<OutlinePoint>;

// Triangles as three (x, y, 0, 0) points each; empty when nothing can be filled.
OutlinePoints triangulatePolygon(OutlinePoints p_points);

// The closed outline's non-zero winding region as triangles (horizontal bands cut at every
// vertex and crossing); true when two of its sides cross. An outline with a point that is not
// finite gives nothing.
bool fillNonZero(const OutlinePoints& p_points, OutlinePoints& r_triangles);

void removeDegenerateVertices(OutlinePoints& r_points);
void cutClosingCrossing(OutlinePoints& r_points);
// Appends the simple loops of p_loop to r_loops; true when it split anything.
bool splitSelfIntersections(const OutlinePoints& p_loop, std::vector<OutlinePoints>& r_loops);
OutlinePoints triangulateLoop(OutlinePoints p_loop);
void makeCounterClockwise(OutlinePoints& r_points);
// Index triangles of a counter-clockwise simple polygon, n - 2 slots (a skipped slot holds
// -1s); empty when a guard fails.
std::vector<std::array<int32_t, 3>> earClip(int32_t p_count, const double* p_xs, const double* p_ys);

// Predicates on 2D points.
struct Point2 {
  double x, y;
};
double triangleArea(const Point2& p_a, const Point2& p_b, const Point2& p_c);
bool isCollinear(const Point2& p_a, const Point2& p_b, const Point2& p_c);
bool isBetween(const Point2& p_a, const Point2& p_b, const Point2& p_c);
bool segmentsCrossProperly(const Point2& p_a, const Point2& p_b, const Point2& p_c, const Point2& p_d);
bool segmentsIntersect(const Point2& p_a, const Point2& p_b, const Point2& p_c, const Point2& p_d);
// Where segment PQ crosses segment RS strictly inside both (x, y written); false when they are
// parallel (denominator below 0.001) or do not cross.
bool segmentCrossPoint(const OutlinePoint& p_p, const OutlinePoint& p_q, const OutlinePoint& p_r,
                       const OutlinePoint& p_s, float r_xy[2]);
double polygonArea(int32_t p_count, const double* p_xs, const double* p_ys);
// The angle at b turning from the edge to c to the edge to a, counter-clockwise in 0..360.
double cornerAngleDegrees(const Point2& p_a, const Point2& p_b, const Point2& p_c);

}  // namespace orvo
