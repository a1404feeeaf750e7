// BakerPassUVIsland: the "UV Island" mask. Every connected piece of the destinations' texture
// layout is filled with its island's colour (bakeIdColor of the island index). It casts no
// rays: beginBake welds the destination texture coordinates into a graph of UV vertices, edges
// and triangles, finds the islands by flood fill and uploads one triangle list whose vertices
// carry their island index; every tile draws that list. With exportSvg, finishBake also writes
// the island outlines as "<output>_uvisland.svg" beside the map.
//
// Welding compares exact floats (no tolerance); a triangle repeated with the same three welded
// corners, in any order, is drawn once; triangles with non-finite texture coordinates are left
// out (they have no place in the layout and would break the ordered lookups).
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bake/bakerpass.h"
#include "bake/baketrianglelist.h"
#include "resource/shaderresource.h"

namespace orvo {

class BakerPassUVIsland : public BakerPass {
 public:
  BakerPassUVIsland();
  ~BakerPassUVIsland() override;
  void storedFields(std::vector<StoredField>& r_fields) override;
  // buildUvIslands: the graph, the islands, the shader and the GPU buffers.
  void beginBake(BakeContext& r_context) override;
  // drawUvIslands: the island triangles into the current tile; false without the shader.
  bool bake(BakeContext& r_context) override;
  // exportUvIslandSvg when exportSvg is on, then every container emptied and the buffers
  // released.
  void finishBake(BakeContext& r_context) override;

  // Step by step, for the bake and its tests: the triangles of one index range (p_count
  // indices from p_first) with two texture-coordinate floats per vertex; then the islands.
  void addTriangles(const float* p_texCoords, uint32_t p_vertexCount, const uint32_t* p_indices, uint32_t p_first,
                    uint32_t p_count);
  void findIslands();
  // The SVG text of the islands for a W x H output (y = H - H v).
  std::string svgText(int32_t p_width, int32_t p_height) const;
  void clearGraph();

  bool exportSvg = false;
  std::vector<std::pair<float, float>> uvPositions;
  std::map<std::pair<float, float>, uint32_t> uvVertexIds;
  std::vector<std::pair<uint32_t, uint32_t>> uvEdges;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> uvEdgeIds;
  std::vector<std::vector<uint32_t>> edgeTriangles;
  std::vector<std::set<uint32_t>> islands;
  std::vector<float> islandVertexData;  // u, v, island index per UV vertex
  std::vector<std::set<uint32_t>> vertexEdges;
  std::vector<std::array<uint32_t, 6>> uvTriangles;  // three vertex ids, three edge ids
  std::vector<uint32_t> uvIndices;
  // Kept triangles by their three vertex ids in ascending order (any corner order is the same
  // triangle).
  std::map<std::array<uint32_t, 3>, uint32_t> triangleIds;

 private:
  uint32_t weld(float p_u, float p_v);
  uint32_t edge(uint32_t p_a, uint32_t p_b);
  bool writeSvg(BakeContext& r_context);

  SmartReference<ShaderResource> m_islandShader;
  BakeTriangleList m_triangles;  // islandVertexData and uvIndices on the GPU
  bool m_indexWrapWarned = false;
};

}  // namespace orvo
