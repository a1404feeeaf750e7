// The grid view of a subdivided mesh (Catmull-Clark and Regular modes).
//
// Every base polygon gets square grids of vertex slots: a quad one grid of resolution 2^L + 1,
// any other polygon a polygon surface (no grid) and one sub-quad grid of resolution
// 2^(L-1) + 1 per corner. Each slot points at the record of one vertex of the full subdivision
// mesh, so a vertex shared by neighbouring grids exists once. From the grids come the index
// lists at full or reduced detail with their wireframe, the refresh of the full mesh after the
// base vertices move, skin weights of the new vertices and their normals and tangents. The
// level chain builds it once per generation and hands it its input level, which later runs
// reuse.
//
// Problems are logged as "AdaptiveMesh::<operation> - <what>" (and the point rules' own texts).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/subdivision/adaptivequadpatch.h"
#include "mesh/subdivision/adaptivesurface.h"
#include "mesh/subdivision/adaptivevertex.h"
#include "mesh/subdivision/subdivlevel.h"

namespace orvo {

class MeshSubdivisionDescriptor;

class AdaptiveMesh {
 public:
  AdaptiveMesh() = default;
  ~AdaptiveMesh();
  AdaptiveMesh(const AdaptiveMesh&) = delete;
  AdaptiveMesh& operator=(const AdaptiveMesh&) = delete;

  std::unique_ptr<SubDivLevel> baseInputLevel;  // level 0 of an earlier run, or none
  uint32_t polygonCount = 0;
  uint32_t maxEntries = 0;  // slots per row of the edge registry
  uint32_t levelCount = 0;
  uint32_t gridResolution = 0;  // of a base quad: 2^L + 1
  std::vector<AdaptiveVertex> vertices;
  uint32_t vertexCount = 0;
  std::vector<AdaptiveQuadPatch> patches;
  uint32_t patchCount = 0;
  std::vector<AdaptiveSurface> surfaces;
  uint32_t surfaceCount = 0;
  std::vector<AdaptiveVertex*> gridSlots;
  std::vector<uint32_t> edgeLists;  // the sub-quad patches of polygons of more than 4 corners
  std::vector<AdaptiveVertex*> chainListA, chainListB;  // triangulation scratch
  std::vector<uint32_t> levelInfo;              // faces per level: level 0's polygons, then sub-quads
  std::vector<float> reductionThresholds;       // ascending, the first 0.0
  std::vector<std::vector<uint32_t>> vertexSurfaces;  // per fused base vertex: surfaces with it as a corner
  std::vector<std::vector<uint32_t>> vertexCorners;   // its corner number in each

  // --- surfaces and grids ---
  // p_fusedMap: per full-mesh vertex its fused index, or null.
  bool setupSurfaceGrids(MeshSubdivisionDescriptor& r_desc, const SubDivLevelList& p_levels, const uint32_t* p_fusedMap);
  bool clear(bool p_keepVertices, bool p_keepAll);
  bool vertexIsUsed(const AdaptiveSurface& p_surface, int32_t p_col, int32_t p_row) const;
  // Corner k of a surface: a grid corner, or the far corner of a polygon's sub-quad k.
  AdaptiveVertex* cornerVertex(const AdaptiveSurface& p_surface, uint32_t p_k) const;
  uint32_t cornerCount(const AdaptiveSurface& p_surface) const;
  AdaptiveVertex* centreVertex(const AdaptiveSurface& p_surface) const;
  // Sub-quad k of a polygon surface.
  AdaptiveSurface* subQuadSurface(const AdaptiveSurface& p_surface, uint32_t p_k) const;

  // --- neighbours and cross-grid lookup ---
  void setupSurfaceNeighbors(const MeshSubdivisionDescriptor& p_desc);
  AdaptiveSurface* findSurfaceWithEdge(const AdaptiveVertex* p_a, const AdaptiveVertex* p_b) const;
  AdaptiveVertex* getAdaptiveVertex(const AdaptiveSurface& p_surface, int32_t p_col, int32_t p_row) const;
  bool getCornerIndex(const AdaptiveSurface& p_surface, uint32_t p_fusedIndex, uint32_t p_callerResolution,
                      uint32_t& r_corner) const;
  AdaptiveVertex* getTriFanSubQuadAdaptiveVertex(const AdaptiveSurface& p_polygon, uint32_t p_subQuad, int32_t p_along,
                                                 int32_t p_inset) const;

  // --- index lists ---
  bool generateIndices(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_triangles, std::vector<uint32_t>& r_lines,
                       std::vector<PolyGroup>& r_groups, std::vector<PolyGroup>& r_groupRanges,
                       std::vector<uint32_t>& r_groupOrigins);
  bool generateFullIndices(MeshSubdivisionDescriptor& r_desc, uint32_t* r_triangles, uint32_t* r_lines,
                           uint32_t p_maxIndices, uint32_t p_maxWireframeIndices, std::vector<PolyGroup>& r_groups);
  bool generateMaximumDetail(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_triangles,
                             std::vector<uint32_t>& r_lines, std::vector<PolyGroup>& r_groups,
                             std::vector<PolyGroup>& r_groupRanges, std::vector<uint32_t>& r_groupOrigins);
  bool generateAdaptiveDetail(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_triangles,
                              std::vector<uint32_t>& r_lines, const std::vector<AdaptiveQuadPatch*>& p_selected,
                              std::vector<PolyGroup>& r_groups, std::vector<PolyGroup>& r_groupRanges,
                              std::vector<uint32_t>& r_groupOrigins);
  bool generateMinimumDetail(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_triangles,
                             std::vector<uint32_t>& r_lines, std::vector<PolyGroup>& r_groupRanges,
                             std::vector<uint32_t>& r_groupOrigins);
  bool generateIsoLines(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_lines, bool p_full);
  bool generateIsoLinesFull(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_lines);

  // --- refresh, smoothing, skin weights, normals and tangents ---
  void refreshSurfaces(MeshSubdivisionDescriptor& r_desc);
  bool refreshAllSurfaces(MeshSubdivisionDescriptor& r_desc);
  // Refreshes the full mesh from the moved base mesh and copies the used vertices into the
  // mesh the owner displays (none without an owner: only the refresh runs).
  bool refreshFromExternalAnimation(MeshSubdivisionDescriptor& r_desc);
  // The same into a given displayed mesh.
  bool refreshFromExternalAnimation(MeshSubdivisionDescriptor& r_desc, Mesh* r_displayed);
  bool findAffectedSurfaces(const std::vector<uint32_t>& p_vertices, std::vector<uint32_t>& r_surfaces);
  bool interpolateClusterWeights(MeshSubdivisionDescriptor& r_desc, float* r_weights);
  bool generateNormalsTangentsRegular(MeshSubdivisionDescriptor& r_desc);
  bool generateNormalsTangentsCatmullClark(MeshSubdivisionDescriptor& r_desc);
  void smoothSurfacesLevel(MeshSubdivisionDescriptor& r_desc, const std::vector<uint32_t>& p_work, uint32_t p_level);

  // Points the vertex records at the full mesh's position stream again (after it was replaced).
  void attachPositions(Mesh& r_fullMesh);

 private:
  static void copyFramesByCorner(const Mesh& p_generated, Mesh& r_full);
  friend struct AdaptiveSmoothing;
  void fillSurfaceGrid(AdaptiveSurface& r_surface, const SubDivLevelList& p_levels, bool p_uv, uint32_t p_level,
                       uint32_t p_quad);
  void buildPatchTree(const SubDivLevel& p_level0, const SubDivLevelList& p_levels);
  void blendSurfacePositions(AdaptiveSurface& r_surface);
};

}  // namespace orvo
