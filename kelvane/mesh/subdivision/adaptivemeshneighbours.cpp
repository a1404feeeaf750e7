// Neighbour links between the adaptive mesh's surfaces and lookups across grid borders.
#include "core/log.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"

namespace orvo {

// Registers every polygon corner under its fused index in two parallel lists, the surface number
// in one and the corner number in the other, then finds the links by looking shared edges up in
// them. The first loop has to finish before the second starts, because a lookup sees only what is
// already registered.
void AdaptiveMesh::setupSurfaceNeighbors(const MeshSubdivisionDescriptor& p_desc) {
  const uint32_t baseVertices = p_desc.baseMesh ? p_desc.baseMesh->numVertices() : 0;
  vertexSurfaces.assign(baseVertices, {});
  vertexCorners.assign(baseVertices, {});
  auto enlist = [&](const AdaptiveVertex* p_v, uint32_t p_surface, uint32_t p_corner) {
    // Both lists have one entry per base vertex, so a fused index at or past baseVertices would
    // write outside them.
    if (!p_v || p_v->fusedIndex >= baseVertices) return;
    vertexSurfaces[p_v->fusedIndex].push_back(p_surface);
    vertexCorners[p_v->fusedIndex].push_back(p_corner);
  };
  for (uint32_t c = 0; c < surfaces.size(); ++c) {
    const AdaptiveSurface& s = surfaces[c];
    if (s.hasGrid() && s.patchIndex >= polygonCount) continue;  // sub-quads register nothing
    const uint32_t n = cornerCount(s);
    for (uint32_t k = 0; k < n; ++k) enlist(cornerVertex(s, k), c, k);
  }
  for (AdaptiveSurface& s : surfaces) {
    if (s.hasGrid()) {
      if (s.patchIndex >= polygonCount) continue;
      AdaptiveVertex* c[4] = {s.gridCorner(0), s.gridCorner(1), s.gridCorner(2), s.gridCorner(3)};
      // The corners run 0, 1, 2, 3 around the grid, and a neighbour wound the same way crosses the
      // shared edge in the opposite direction. The top edge runs from corner 0 to 1 here, so the
      // lookup asks for 1 to 0. An open border gives null.
      s.topNeighbor = findSurfaceWithEdge(c[1], c[0]);
      s.rightNeighbor = findSurfaceWithEdge(c[2], c[1]);
      s.bottomNeighbor = findSurfaceWithEdge(c[3], c[2]);
      s.leftNeighbor = findSurfaceWithEdge(c[0], c[3]);
      continue;
    }
    const uint32_t n = cornerCount(s);
    for (uint32_t k = 0; k < n; ++k) {
      AdaptiveSurface* here = subQuadSurface(s, k);
      AdaptiveSurface* next = subQuadSurface(s, (k + 1) % n);
      if (!here || !next) continue;
      // Sub-quad k has the polygon's centre at (0, 0) and polygon corner k at its far corner. Its
      // left column, from the centre to the middle of edge k, is therefore the top row of sub-quad
      // k + 1. The same edge, cut in half, is the bottom of one and the right side of the other,
      // so both get the surface across it.
      here->leftNeighbor = next;
      next->topNeighbor = here;
      AdaptiveSurface* across = findSurfaceWithEdge(cornerVertex(s, (k + 1) % n), cornerVertex(s, k));
      next->rightNeighbor = across;
      here->bottomNeighbor = across;
    }
  }
}

// Returns the first registered surface whose winding goes from p_a directly to p_b, or null. The
// result points into surfaces, so moving that container's elements invalidates every stored link.
AdaptiveSurface* AdaptiveMesh::findSurfaceWithEdge(const AdaptiveVertex* p_a, const AdaptiveVertex* p_b) const {
  if (!p_a || !p_b || p_a->fusedIndex >= vertexSurfaces.size()) return nullptr;
  const std::vector<uint32_t>& list = vertexSurfaces[p_a->fusedIndex];
  for (size_t i = 0; i < list.size(); ++i) {
    const AdaptiveSurface& s = surfaces[list[i]];
    const uint32_t n = cornerCount(s);
    if (n == 0) continue;
    const AdaptiveVertex* next = cornerVertex(s, (vertexCorners[p_a->fusedIndex][i] + 1) % n);
    if (next && next->fusedIndex == p_b->fusedIndex) return const_cast<AdaptiveSurface*>(&s);
  }
  return nullptr;
}

bool AdaptiveMesh::getCornerIndex(const AdaptiveSurface& p_surface, uint32_t p_fusedIndex, uint32_t p_callerResolution,
                                  uint32_t& r_corner) const {
  if (p_surface.hasGrid()) {
    for (uint32_t k = 0; k < 4; ++k) {
      const AdaptiveVertex* v = p_surface.gridCorner(k);
      if (v && v->fusedIndex == p_fusedIndex) {
        r_corner = k;
        return true;
      }
    }
    const int32_t n = int32_t(p_surface.gridResolution), m = (n - 1) / 2;
    // A finer grid may meet the caller with the middle of an edge instead of a corner. Entry k is
    // the middle of the edge leaving corner k: with n = 5, m is 2 and the slots are (2, 0), (4,
    // 2), (2, 4) and (0, 2).
    if (p_callerResolution < uint32_t(n)) {
      const int32_t mids[4][2] = {{m, 0}, {n - 1, m}, {m, n - 1}, {0, m}};
      for (uint32_t k = 0; k < 4; ++k) {
        const AdaptiveVertex* v = p_surface.at(mids[k][0], mids[k][1]);
        if (v && v->fusedIndex == p_fusedIndex) {
          r_corner = k;
          return true;
        }
      }
    }
  } else {
    const uint32_t n = cornerCount(p_surface);
    for (uint32_t k = 0; k < n; ++k) {
      const AdaptiveSurface* sub = subQuadSurface(p_surface, k);
      if (!sub || !sub->hasGrid()) continue;
      const int32_t e = int32_t(sub->gridResolution) - 1;
      // In sub-quad k, slot (e, e) is polygon corner k and slot (e, 0) is the middle of the edge
      // arriving at it.
      const AdaptiveVertex* corner = sub->at(e, e);
      const AdaptiveVertex* mid = sub->at(e, 0);
      if ((corner && corner->fusedIndex == p_fusedIndex) || (mid && mid->fusedIndex == p_fusedIndex)) {
        r_corner = k;
        return true;
      }
    }
    if (n == 3) {
      logWarning("!getCornerIndex fusedIndex %i", int(p_fusedIndex));
      for (uint32_t k = 0; k < 3; ++k) {
        const AdaptiveSurface* sub = subQuadSurface(p_surface, k);
        logWarning("subquad %i of 3", int(k));
        for (uint32_t c = 0; c < 4 && sub && sub->hasGrid(); ++c) {
          const AdaptiveVertex* v = sub->gridCorner(c);
          logWarning("fused corner %i %i", int(c), v ? int(v->fusedIndex) : -1);
        }
      }
    }
  }
  logWarning("!getCornerIndex");
  return false;
}

// Treats one outer edge of a polygon without a grid as a continuous line: p_along counts from
// corner p_subQuad towards the next corner, p_inset counts inwards.
AdaptiveVertex* AdaptiveMesh::getTriFanSubQuadAdaptiveVertex(const AdaptiveSurface& p_polygon, uint32_t p_subQuad,
                                                             int32_t p_along, int32_t p_inset) const {
  const uint32_t n = cornerCount(p_polygon);
  const AdaptiveSurface* sub = subQuadSurface(p_polygon, p_subQuad);
  if (!sub || !sub->hasGrid() || n == 0) return nullptr;
  const int32_t r = int32_t(sub->gridResolution);
  // With two slots per side, the one interior vertex in reach is the centre, at along 1 and inset
  // 1.
  if (r == 2) return p_along == 1 && p_inset == 1 ? sub->at(0, 0) : nullptr;
  int32_t x = 0, y = 0;
  // The first half of the edge lies on the bottom row of this sub-quad, walked backwards, and the
  // rest on the right column of the next. With r = 3 and inset 1, along 1 gives (1, 1) here, while
  // along 3 gives (1, 1) in the next one.
  if (p_along < r) {
    x = r - 1 - p_along, y = r - 1 - p_inset;
  } else {
    sub = subQuadSurface(p_polygon, (p_subQuad + 1) % n);
    x = r - 1 - p_inset, y = p_along - r + 1;
  }
  if (!sub || x < 0 || y < 0 || x >= r || y >= r) {
    logWarning("getTriFanSubQuadAdaptiveVertex - invalid grid index %i %i edge %i num across %i num inset %i", int(x), int(y),
               int(p_subQuad), int(p_along), int(p_inset));
    return nullptr;
  }
  return sub->at(x, y);
}

AdaptiveVertex* AdaptiveMesh::getAdaptiveVertex(const AdaptiveSurface& p_surface, int32_t p_col, int32_t p_row) const {
  const int32_t res = int32_t(p_surface.gridResolution);
  if (p_col >= 0 && p_row >= 0 && p_col < res && p_row < res) return p_surface.at(p_col, p_row);
  static const char* names[4] = {"left", "top", "right", "bottom"};
  int side = 0;
  int32_t d = 0, t = 0;
  const AdaptiveSurface* neighbour = nullptr;
  // d is the distance beyond the border, at least 1 because the border row is shared, and t is the
  // distance along it from the reference corner, in the neighbour's winding direction. The column
  // is tested first, so a position outside on both axes is never resolved diagonally.
  if (p_col < 0) {
    side = 0, d = -p_col, t = p_row, neighbour = p_surface.leftNeighbor;
  } else if (p_row < 0) {
    side = 1, d = -p_row, t = res - 1 - p_col, neighbour = p_surface.topNeighbor;
  } else if (p_col >= res) {
    side = 2, d = p_col - res + 1, t = res - 1 - p_row, neighbour = p_surface.rightNeighbor;
  } else {
    side = 3, d = p_row - res + 1, t = p_col, neighbour = p_surface.bottomNeighbor;
  }
  if (!neighbour) return nullptr;
  static const uint32_t referenceCorner[4] = {0, 1, 2, 3};
  const AdaptiveVertex* reference = p_surface.gridCorner(referenceCorner[side]);
  uint32_t k = 0;
  if (!reference || !getCornerIndex(*neighbour, reference->fusedIndex, uint32_t(res), k)) {
    logWarning(":getAdaptiveVertex - !extend %s neighbor", names[side]);
    return nullptr;
  }
  if (!neighbour->hasGrid()) {
    AdaptiveVertex* v = getTriFanSubQuadAdaptiveVertex(*neighbour, k, t, d);
    if (!v) logWarning("!getTriFanSubQuadAdaptiveVertex - !extend %s neighbor", names[side]);
    return v;
  }
  const int32_t n = int32_t(neighbour->gridResolution);
  if (side <= 1 && n != res) {
    if (side == 0) logWarning("s.leftNeighbor->gridResolution != s.gridResolution");
    logWarning(":getAdaptiveVertex - !extend %s neighbor", names[side]);
    return nullptr;
  }
  if (side >= 2 && n < res) {
    logWarning(":getAdaptiveVertex - !extend %s neighbor", names[side]);
    return nullptr;
  }
  // A finer neighbour below is met at the middle of its edge, so the count starts there: with n =
  // 5, column 1 becomes t = 3.
  if (side == 3 && n > res) t = (n - 1) / 2 + p_col;
  int32_t x = 0, y = 0;
  // Turns (t, d) into the neighbour's own axes, depending on which of its corners the walk starts
  // from. With n = 5, t = 1, d = 1 and k = 2, the slot is (3, 3).
  switch (k) {
    case 0: x = t, y = d; break;
    case 1: x = n - 1 - d, y = t; break;
    case 2: x = n - 1 - t, y = n - 1 - d; break;
    default: x = d, y = n - 1 - t; break;
  }
  if (x < 0 || y < 0 || x >= n || y >= n) {
    if (side == 1) logWarning("corner %i ng %i %i", int(k), int(p_col), int(p_row));
    if (side >= 1) logWarning(":getAdaptiveVertex - bad %s neighbor index %i %i", names[side], int(x), int(y));
    return nullptr;
  }
  return neighbour->at(x, y);
}

}  // namespace orvo
