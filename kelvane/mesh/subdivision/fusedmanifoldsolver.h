// Splitting non-manifold fused vertices of the input level.
//
// Fusing vertices by position can make the input level non-manifold: two sheets that merely
// touch, or neighbours wound the other way, leave a directed edge that two polygons run the
// same way. The solver splits each vertex at the ends of such edges ("coplanar" vertices in the
// messages) into consistent fans of polygons, gives each fan a replacement vertex chosen among
// the mesh's own vertices at that position, rewrites the polygons' corners and rebuilds the
// polygon lists of the replacement vertices. It works in place on level 0 and always succeeds;
// problems are logged as warnings.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

struct SubDivLevel;

struct NonManifoldFusedPoly {
  uint32_t poly = 0;
  uint32_t numCoPlanarVertices = 0;
  uint32_t firstCorner = 0;
  uint32_t cornerCount = 0;
  bool allCoPlanar = false;
  bool assigned = false;

  void getNumCoPlanarVertices(const SubDivLevel& p_level, const std::vector<uint8_t>& p_flags);
};

// One consistent fan of polygons around a fused vertex.
struct LocalManifoldGroup {
  uint32_t fusedVertex = 0;
  uint32_t replacementVertex = 0;
  std::vector<uint32_t> polys;
  std::vector<uint32_t> potentialReplacementVertices;
  std::vector<uint32_t> potentialReplacementSharedUseCount;

  // Whether exactly one polygon of the group has an edge from p_b to p_a; r_position is its
  // place in polys. More than one logs and answers false.
  bool findPolyWithFusedAdjacentEdge(const SubDivLevel& p_level, uint32_t p_a, uint32_t p_b, uint32_t& r_position) const;
  // Whether some edge of p_poly is run the same way by exactly one polygon of the group.
  bool conflictsWith(const SubDivLevel& p_level, uint32_t p_poly) const;
  void collectReplacementCandidates(const SubDivLevel& p_level);
};

// The polygons around one flagged vertex and the fans they form.
struct LocalNonManifoldGroup {
  uint32_t fusedVertex = 0;
  std::vector<LocalManifoldGroup> groups;
  std::vector<NonManifoldFusedPoly> polys;

  bool createLocalGroupsAroundCoplanarFusedVertex(const SubDivLevel& p_level, uint32_t p_vertex,
                                                  const std::vector<uint8_t>& p_flags);
  void assignSurroundingPolysToGroups(const SubDivLevel& p_level, const std::vector<uint8_t>& p_flags);
  std::vector<uint32_t> findMatchingGroups(const SubDivLevel& p_level, const NonManifoldFusedPoly& p_poly,
                                           const std::vector<uint8_t>& p_flags);
  std::vector<uint32_t> findAdjacentGroups(const SubDivLevel& p_level, const NonManifoldFusedPoly& p_poly) const;
  void assignRemainingPolys(const SubDivLevel& p_level, bool p_uniqueOnly);
  bool mergeGroups(uint32_t p_source, uint32_t p_destination);
  bool canMergeGroups(const SubDivLevel& p_level, uint32_t p_a, uint32_t p_b) const;
  void findReplacementVertices(const SubDivLevel& p_level);
  void groupByUnfusedVertex(const SubDivLevel& p_level);
};

class FusedManifoldSolver {
 public:
  static bool reAssignCoplanarVertices(SubDivLevel& r_level);
  // Both ends of every duplicate edge, sorted and unique, and a flag per level vertex.
  static void collectCoplanarFusedVertices(const SubDivLevel& p_level, std::vector<uint32_t>& r_vertices,
                                           std::vector<uint8_t>& r_flags);
};

}  // namespace orvo
