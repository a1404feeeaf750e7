// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Triangles of the polygons the text model readers meet (OBJ and PLY faces of four or more
// corners), so that a concave polygon is covered as its outline draws it.
//
// The readers add a polygon as the fan from its first corner, which covers every convex
// polygon and is what they keep whenever it covers the polygon. Only a polygon that the fan
// does not cover (an L-shaped floor, an arrowhead, a letter) is changed: to the fan from the
// first corner whose fan covers it, so that the polygon stays a fan of consecutive triangles,
// else to triangles cut off as ears in the polygon's plane. Either way it keeps n - 2
// triangles, wound as its outline.
//
// Polygons of up to kMaxCheckedCorners corners try the fans from every corner before ears are
// cut; larger ones (a letter's outline, a floor plan of hundreds of corners) go to the ears
// straight away. Cutting ears costs up to the square of the corners (the cube for outlines
// that hide their ears), so each reader gives one work budget for all its larger polygons: one
// the budget left cannot pay for keeps its fan, and the reader says how many did.
//
// Does NOT: repair self-crossing outlines (they get some n - 2 triangles).
#pragma once

#include <cstdint>

namespace orvo {

constexpr uint32_t kMaxCheckedCorners = 256;
// The steps (a corner looked at while cutting ears) one reader may spend on all its polygons
// of more than kMaxCheckedCorners corners: a polygon of more than about 23000 corners never
// fits, its ears alone moving the square of its corners over half.
constexpr uint64_t kPolygonWorkBudget = uint64_t(1) << 28;

enum class PolygonCover : uint8_t {
  Fan,       // the fan from corner 0 covers the polygon (or it has fewer than 4 corners)
  Covered,   // r_triangles holds triangles that cover it
  OverBudget // concave, but the work left could not pay for its ears: it keeps its fan
};

// Whether the fan from corner p_apex of the polygon of p_count corners (positions, 3 floats a
// corner, in outline order) covers it: none of its triangles turns against the polygon by
// more than a millionth of the polygon's area.
bool fanCoversPolygon(const float* p_corners, uint32_t p_count, uint32_t p_apex);

// The triangles of the polygon as corner numbers (0 .. p_count - 1), three a triangle, into
// r_triangles (room for 3 × (p_count - 2)) when the answer is Covered; r_triangles holds
// nothing of use otherwise. r_work is the reader's budget left (kPolygonWorkBudget to start),
// lowered by what the ears cost.
PolygonCover concavePolygonTriangles(const float* p_corners, uint32_t p_count, uint32_t* r_triangles, uint64_t& r_work);

}  // namespace orvo
