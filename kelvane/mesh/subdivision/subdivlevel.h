// One level of the subdivision hierarchy and the building of the level chain.
//
// Level 0 holds the input polygons rebuilt from a triangle mesh; every later level holds only
// quads, four per face of the level above. Each level numbers the vertices of the level below
// (vertex points keep their index, then one face point per face, then the edge points) and
// lays out its sub-quads, which are the faces of the level below, with their neighbours.
// Positions follow the topology fused by position; texture coordinates and colours follow a
// second topology fused by position and texture coordinate, where texture seams are borders.
//
// Ownership: the chain (a list of records, level 0 first) owns every record; a record owns the
// arrays it allocated. Level 0 borrows its input streams from the mesh; every other level
// borrows its faces, neighbours and input streams from the level above. The output streams of
// the last level are the streams of the full subdivision mesh.
//
// Failures are logged as "SubDivLevel::<operation> - <what>" and returned as false.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

class MeshSubdivisionDescriptor;
struct SubDivLevel;
using SubDivLevelList = std::vector<std::unique_ptr<SubDivLevel>>;

// A texture-coordinate seam end: where a seam cut stops inside the surface.
struct UVSeamVertex {
  uint32_t uvVertex = 0;
  uint32_t farUV1 = 0, farUV2 = 0;      // far ends of the two seam edges
  uint32_t face1 = 0, face2 = 0;        // their faces
  uint32_t corner1 = 0, corner2 = 0;    // the corners at which they start
  uint32_t positionVertex = 0;          // position vertex of the seam end
  uint32_t farPositionVertex = 0;       // position vertex at the far end of both seam edges
};

struct DuplicateEdge {
  uint32_t from = 0, to = 0, polygon = 0;
};

struct SubDivLevel {
  // Input streams (borrowed) and per-vertex corner weights.
  const float* positions = nullptr;
  uint32_t numVertices = 0;
  std::vector<float> cornerWeights;    // 1.0 keeps a vertex where it is
  std::vector<float> uvCornerWeights;  // the same for the texture topology
  std::vector<uint32_t> cornerVertices;    // level 0: vertices marked as position corners
  std::vector<uint32_t> uvCornerVertices;  // level 0: texture-topology corners
  std::vector<UVSeamVertex> uvSeamVertices;

  // Output streams by destination vertex: owned storage, or the full mesh's streams.
  float* positionsOut = nullptr;
  uint32_t numDstVertices = 0;
  uint32_t numCorners = 0;
  uint32_t numInnerHalfEdges = 0, numBorderHalfEdges = 0;
  uint32_t numUVCorners = 0, numUVInnerHalfEdges = 0, numUVBorderHalfEdges = 0;
  uint32_t nextNumCorners = 0, nextNumInnerHalfEdges = 0, nextNumBorderHalfEdges = 0;
  uint32_t nextNumUVCorners = 0, nextNumUVInnerHalfEdges = 0, nextNumUVBorderHalfEdges = 0;
  const float* texcoords0 = nullptr;
  float* texcoords0Out = nullptr;
  const float* texcoords1 = nullptr;
  float* texcoords1Out = nullptr;
  const float* extraStream = nullptr;  // colours, 3 or 4 components
  float* extraStreamOut = nullptr;
  uint32_t extraComponents = 0;
  uint32_t numClusters = 0;
  std::vector<float> clusterWeights;  // level 0 of a skinned mesh: numClusters per vertex

  // Faces and sub-quads.
  const uint32_t* quadOrigins = nullptr;  // level-0 polygon of each face (dynamic meshes)
  std::vector<uint32_t> subQuadOrigins;
  uint32_t numSubQuads = 0;
  std::vector<uint32_t> subQuads;             // 4 destination vertices per sub-quad
  std::vector<uint32_t> uvSubQuads;
  std::vector<uint32_t> subQuadNeighbours;    // per sub-quad edge: sub-quad + 1, 0 on a border
  std::vector<uint32_t> uvSubQuadNeighbours;
  std::vector<uint32_t> polyStart, polySize, polySourceTriangle;  // level 0
  std::vector<uint32_t> polyCorners;    // level 0: fused by position
  std::vector<uint32_t> polyUVCorners;  // level 0: fused by position and texture coordinate
  std::vector<uint32_t> polyMeshCorners;  // level 0: the mesh's own vertex (the split candidates)
  uint32_t numQuads = 0;
  const uint32_t* quads = nullptr;  // quad levels: the sub-quads of the level above
  const uint32_t* uvQuads = nullptr;
  const uint32_t* edgeNeighbours = nullptr;  // per corner: face across its edge + 1, 0 on a border
  const uint32_t* uvEdgeNeighbours = nullptr;
  std::vector<uint32_t> edgeDstVertices;  // per corner: edge point of its edge, 0 = not numbered
  std::vector<uint32_t> uvEdgeDstVertices;

  // Faces around each vertex: entries of v run from vertexFaceStart[v] for valence[v].
  std::vector<uint32_t> valence, vertexFaceStart, vertexFaces, vertexFaceCorners;
  std::vector<uint32_t> uvValence, uvVertexFaceStart, uvVertexFaces, uvVertexFaceCorners;
  std::vector<uint8_t> vertexFaceCornerBytes, uvVertexFaceCornerBytes;  // quad levels

  std::vector<uint32_t> materialFirstPoly, materialPolyCount;
  std::vector<uint32_t> materialFirstSubQuad, materialSubQuadCount;
  uint32_t maxValence = 0, maxUVValence = 0;
  std::vector<DuplicateEdge> duplicateEdges;
  std::vector<std::vector<uint32_t>> polyClusters;  // level 0: clusters touching each polygon
  uint8_t sharpenCorners = 1;
  uint8_t markUVCorners = 1;
  uint32_t level = 0;
  uint8_t isSetUp = 0;

  // Storage behind the pointers above that this record owns.
  std::vector<uint32_t> ownEdgeNeighbours, ownUVEdgeNeighbours;  // level 0
  std::vector<float> ownPositionsOut, ownTexcoords0Out, ownTexcoords1Out, ownExtraStreamOut;

  uint32_t faceCount() const { return level == 0 ? uint32_t(polySize.size()) : numQuads; }
  uint32_t faceStart(uint32_t p_face) const { return level == 0 ? polyStart[p_face] : p_face * 4; }
  uint32_t faceSize(uint32_t p_face) const { return level == 0 ? polySize[p_face] : 4; }
  const uint32_t* cornerVertexArray() const { return level == 0 ? polyCorners.data() : quads; }
  const uint32_t* uvCornerVertexArray() const { return level == 0 ? polyUVCorners.data() : uvQuads; }
  bool hasUVTopology() const { return level == 0 ? !polyUVCorners.empty() && !ownUVEdgeNeighbours.empty() : uvQuads != nullptr; }

  // --- building the chain ---
  static bool setupSubdivLevels(MeshSubdivisionDescriptor& r_desc, SubDivLevelList& r_levels);
  static bool setupNextIntermediateLayer(MeshSubdivisionDescriptor& r_desc, SubDivLevel& r_level0, SubDivLevel& r_above,
                                         SubDivLevel& r_below);
  // Runs the point rules over the chain and builds the full subdivision mesh.
  static bool processSubdivLevels(MeshSubdivisionDescriptor& r_desc, SubDivLevelList& r_levels);
  // Fills polyClusters of level 0 from the skin: per mesh vertex its influence count, the
  // offset of its first influence and the cluster of every influence.
  static bool getVertexClusterWeights(SubDivLevel& r_level0, const uint8_t* p_influenceCounts,
                                      const uint16_t* p_influenceClusters, const uint32_t* p_offsets);

  // --- level input and topology tables ---
  bool setupInput(MeshSubdivisionDescriptor& r_desc, SmartReference<Mesh> p_mesh, std::vector<uint32_t>& r_polygonMaterials);
  bool extractPolygons(const MeshSubdivisionDescriptor& p_desc, Mesh& r_mesh, std::vector<PolyGroup>& r_groups);
  bool generateValenceInfo(const MeshSubdivisionDescriptor& p_desc);
  bool generateVertexValenceInfo();
  bool generateVertexAndUVsValenceInfo();
  bool findEdgeNeighborsAndCorners(const MeshSubdivisionDescriptor& p_desc);
  bool findUVSeamEnds();
  // The texture vertex of the first corner of p_polygon at position vertex p_vertex.
  bool findUVCorner(uint32_t p_polygon, uint32_t p_vertex, uint32_t& r_uvVertex) const;

  // --- destination vertices and sub-quads ---
  bool assignSharedDstVerticesPolys(const MeshSubdivisionDescriptor& p_desc);
  bool assignSharedDstVerticesAllQuads(const MeshSubdivisionDescriptor& p_desc);
  bool getNeighboringSubQuads(const MeshSubdivisionDescriptor& p_desc, bool p_lastLevel);
  bool generateSubQuadIndices();
  bool fixUVSeamMidpoints();

 private:
  bool assignSharedDstVertices(const MeshSubdivisionDescriptor& p_desc, const char* p_name);
  bool generatePolygonSubQuads(const MeshSubdivisionDescriptor& p_desc, bool p_dynamic);
  bool generateQuadSubQuads(const MeshSubdivisionDescriptor& p_desc, bool p_buildNeighbours);
  bool buildValenceTables(bool p_uv, bool p_fixedStride);
};

// The first position i of a loop with loop[i] = p_a and loop[(i + 1) mod length] = p_b; false,
// with the loop in the log, when there is none.
bool findEdgeIndex(uint32_t p_a, uint32_t p_b, const uint32_t* p_loop, uint32_t p_length, uint32_t& r_position);
// Finds, in quad p_neighbour - 1 of p_quads, the edge from p_b to p_a and answers the slots of
// the sub-quads at its two ends.
bool getNeighboringQuadSubQuads(uint32_t p_neighbour, const uint32_t* p_quads, uint32_t p_a, uint32_t p_b,
                                uint32_t& r_slotA, uint32_t& r_slotB);

}  // namespace orvo
