// One Catmull-Clark refinement of a subdivision level.
//
// From the faces and vertices of a level it writes the next level's vertex points (a vertex
// keeps its index), face points (numVertices + face) and edge points (at the destinations the
// level numbered) for positions and, when texture coordinates are interpolated, for up to two
// texture-coordinate sets and the colours. Positions follow the level's position topology;
// texture coordinates and colours follow its texture topology, where seams are borders. A corner
// weight of 1 keeps a vertex where it is; weights between 0 and 1 blend towards it.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

class MeshSubdivisionDescriptor;
struct SubDivLevel;

// The counts and arrays of one level for one call. The arrays belong to the level record; the
// context owns only the midpoint scratch buffers, which it keeps from level to level.
struct CatmullClarkContext {
  uint32_t polygonCount = 0;
  uint32_t vertexCount = 0;
  const uint32_t* cornerVertices = nullptr;
  const uint32_t* cornerTextureVertices = nullptr;
  const uint32_t* cornerEdgeDestinations = nullptr;
  const uint32_t* cornerEdgeNeighbours = nullptr;
  const uint32_t* cornerTextureEdgeDestinations = nullptr;
  const uint32_t* cornerTextureEdgeNeighbours = nullptr;
  const uint32_t* polygonStarts = nullptr;  // none when every polygon is a quad
  const uint32_t* polygonSizes = nullptr;
  const uint8_t* vertexCornerBytes = nullptr;  // quads
  const uint32_t* vertexCorners = nullptr;     // other polygons
  const uint32_t* vertexListStarts = nullptr;
  const uint32_t* vertexListCounts = nullptr;
  const uint32_t* vertexPolygons = nullptr;
  const uint32_t* textureVertexListCounts = nullptr;
  const uint32_t* textureVertexPolygons = nullptr;
  const uint8_t* textureCornerBytes = nullptr;
  const uint32_t* textureCorners = nullptr;
  const uint32_t* textureVertexListStarts = nullptr;
  const float* cornerWeights = nullptr;
  const float* textureCornerWeights = nullptr;
  std::vector<float> positionMidpoints;
  std::vector<float> textureMidpoints;
  std::vector<float> attributeMidpoints;
  float* outputPositions = nullptr;
  float* outputTexcoords = nullptr;
  float* outputAttributes = nullptr;
  const float* inputPositions = nullptr;
  const float* inputTexcoords = nullptr;
  const float* inputAttributes = nullptr;
  uint32_t attributeComponents = 0;
  int32_t allQuads = 0;
};

class CatmullClarkSubdivision {
 public:
  // One refinement of p_level into its output streams; false (nothing written) outside
  // Catmull-Clark mode. The caller passes one zero-filled context for every level.
  static bool subdivPolygons(CatmullClarkContext& r_context, const MeshSubdivisionDescriptor& p_desc,
                             const SubDivLevel& p_level);
};

}  // namespace orvo
