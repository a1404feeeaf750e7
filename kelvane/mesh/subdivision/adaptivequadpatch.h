// A patch of an adaptive surface's grid: a node of the quadtree over the grid, refined where the
// surface bends and triangulated without cracks against finer neighbours.
//
// Corners c0 (x, y), c1 (x + w, y), c2 (x + w, y + h), c3 (x, y + h); side k runs from ck to
// c(k+1); side midpoints m0 to m3 (none for a side shorter than 2 cells). Children 0 to 3 sit
// at the low-x low-y, high-x low-y, high-x high-y and low-x high-y quarters.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/subdivision/adaptivevertex.h"

namespace orvo {

class MeshSubdivisionDescriptor;
struct AdaptiveSurface;

// patchFlags bits.
constexpr uint8_t kPatchHighX = 1 << 0, kPatchHighY = 1 << 1;
constexpr uint8_t kPatchSplitSide0 = 1 << 2;  // bits 2 to 5: side k has a finer neighbour
constexpr uint8_t kPatchWireSide0 = 1 << 6, kPatchWireSide1 = 1 << 7;
// wireFlags bits.
constexpr uint8_t kPatchWireSide2 = 1 << 0, kPatchWireSide3 = 1 << 1, kPatchPolygon = 1 << 2;

// A mesh of some 10k quads at level 3 holds about a million patches: references are 32-bit
// numbers of vertex records and patches in the owning adaptive mesh, which halves their size.
struct AdaptiveQuadPatch {
  static constexpr uint32_t kNone = 0xffffffffu;
  uint32_t corners[4] = {kNone, kNone, kNone, kNone};        // vertex records
  uint32_t sideMidpoints[4] = {kNone, kNone, kNone, kNone};  // vertex records
  uint32_t children[4] = {kNone, kNone, kNone, kNone};       // patches
  AdaptiveSurface* surface = nullptr;
  uint32_t edges = kNone;  // first of the sub-quad patches of a polygon of more than 4 corners
  uint32_t numEdges = 0;   // in the adaptive mesh's edge lists
  float detailY = 0.0f;  // flatness of sides 1 and 3 (squared deviation)
  float detailX = 0.0f;  // flatness of sides 0 and 2
  uint16_t gridX = 0, gridY = 0, gridWidth = 0, gridHeight = 0;
  uint8_t depth = 0;
  uint8_t patchFlags = 0;
  uint8_t wireFlags = 0;

  bool isPolygon() const { return (wireFlags & kPatchPolygon) != 0; }
  bool split(uint32_t p_side) const { return (patchFlags & (kPatchSplitSide0 << p_side)) != 0; }
  bool wire(uint32_t p_side) const {
    return p_side < 2 ? (patchFlags & (kPatchWireSide0 << p_side)) != 0 : (wireFlags & (kPatchWireSide2 << (p_side - 2))) != 0;
  }
  void setSplitAndWire(uint32_t p_side, bool p_split, bool p_wire);
  AdaptiveVertex* corner(uint32_t p_k) const;
  AdaptiveVertex* midpoint(uint32_t p_k) const;
  AdaptiveQuadPatch* child(uint32_t p_k) const;
  // Sub-quad patch k of a polygon patch (from the edge lists for more than four corners).
  AdaptiveQuadPatch* subQuad(uint32_t p_k) const;

  // Reads corners and side midpoints from the surface's grid at the patch's place.
  void setCornersFromGrid();
  static bool refinePatch(AdaptiveSurface& r_surface, std::vector<AdaptiveQuadPatch*>& r_leaves,
                          const MeshSubdivisionDescriptor& p_desc, AdaptiveQuadPatch& r_patch, bool p_adaptive);
  static void computePatchDetail(AdaptiveQuadPatch& r_patch);
  static void fillGridBilinear(AdaptiveSurface& r_surface);
  static bool findIntermediatePoints(const AdaptiveQuadPatch& p_patch, std::vector<AdaptiveVertex*>& r_points,
                                     int32_t p_fromX, int32_t p_fromY, int32_t p_toX, int32_t p_toY);
  static bool triangulatePatchCorner(const AdaptiveQuadPatch& p_patch, bool p_first, bool p_second, const int32_t* p_p0,
                                     const int32_t* p_p1, const int32_t* p_p2, std::vector<uint32_t>& r_triangles,
                                     std::vector<uint32_t>& r_lines, std::vector<PolyGroup>& r_groups, bool p_lines);
  static bool generatePatchIndices(const AdaptiveQuadPatch& p_patch, std::vector<uint32_t>& r_triangles,
                                   std::vector<uint32_t>& r_lines, std::vector<PolyGroup>& r_groups, bool p_lines);
};

}  // namespace orvo
