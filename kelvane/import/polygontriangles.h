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
// Does NOT: repair self-crossing outlines (they get some n - 2 triangles), or look at polygons
// of more than kMaxCheckedCorners corners, which keep their fan.
#pragma once

#include <cstdint>

namespace orvo {

constexpr uint32_t kMaxCheckedCorners = 256;

// Whether the fan from corner p_apex of the polygon of p_count corners (positions, 3 floats a
// corner, in outline order) covers it: none of its triangles turns against the polygon by
// more than a millionth of the polygon's area.
bool fanCoversPolygon(const float* p_corners, uint32_t p_count, uint32_t p_apex);

// The triangles of the polygon as corner numbers (0 .. p_count - 1), three a triangle, into
// r_triangles (room for 3 × (p_count - 2)); false, r_triangles untouched, when the fan from
// corner 0 covers the polygon or the polygon has fewer than 4 or more than
// kMaxCheckedCorners corners.
bool concavePolygonTriangles(const float* p_corners, uint32_t p_count, uint32_t* r_triangles);

}  // namespace orvo
