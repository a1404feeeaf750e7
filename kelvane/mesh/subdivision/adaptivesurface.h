// One surface of the adaptive mesh: a base quad with a grid of resolution 2^L + 1, a polygon
// of other corner counts (no grid of its own), or one of such a polygon's sub-quads with a grid
// of resolution 2^(L-1) + 1.
//
// Grid coordinates are (col, row) from 0 to gridResolution - 1, slot col + row x resolution.
// Corners: 0 (0, 0), 1 (res-1, 0), 2 (res-1, res-1), 3 (0, res-1); side k runs from corner k to
// k+1: 0 top, 1 right, 2 bottom, 3 left. In sub-quad j of a polygon, (0, 0) is the polygon's
// centre and (res-1, res-1) its corner j.
#pragma once

#include <cstdint>

#include "mesh/subdivision/adaptivevertex.h"

namespace orvo {

class AdaptiveMesh;
struct AdaptiveQuadPatch;

struct AdaptiveSurface {
  AdaptiveQuadPatch* patch = nullptr;  // root patch
  AdaptiveVertex** grid = nullptr;     // gridResolution^2 slots; none for a polygon surface
  uint32_t patchIndex = 0;
  uint32_t polygonIndex = 0;
  uint32_t sourceTriangle = 0;
  uint32_t materialBlock = 0;
  uint32_t gridResolution = 0;  // 0 for a polygon surface
  uint8_t adaptive = 1;         // may be reduced; 0 on a polygon surface
  AdaptiveMesh* mesh = nullptr;
  AdaptiveSurface* topNeighbor = nullptr;
  AdaptiveSurface* bottomNeighbor = nullptr;
  AdaptiveSurface* leftNeighbor = nullptr;
  AdaptiveSurface* rightNeighbor = nullptr;

  bool hasGrid() const { return grid != nullptr && gridResolution > 0; }
  AdaptiveVertex* at(int32_t p_col, int32_t p_row) const {
    return grid[size_t(p_row) * gridResolution + size_t(p_col)];
  }
  uint32_t vertexIndexAt(int32_t p_col, int32_t p_row) const { return at(p_col, p_row)->vertexIndex; }
  uint32_t fusedIndexAt(int32_t p_col, int32_t p_row) const { return at(p_col, p_row)->fusedIndex; }
  // Grid corner k (0 to 3).
  AdaptiveVertex* gridCorner(uint32_t p_k) const {
    const int32_t e = int32_t(gridResolution) - 1;
    static const int32_t cols[4] = {0, 1, 1, 0}, rows[4] = {0, 0, 1, 1};
    return at(cols[p_k & 3] * e, rows[p_k & 3] * e);
  }
};

}  // namespace orvo
