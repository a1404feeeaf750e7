// ExportMeshData: the neutral record of one mesh object that every interchange writer reads.
// SceneExportMap::getExportMeshData fills it once, deciding for all writers between the
// subdivided and the base mesh, reading displaced vertices back from the GPU, rebuilding the
// model's polygons from their triangle runs and welding vertices by position.
//
// After a weld `positions` keeps one triple per original vertex but only the first
// `vertexCount` are meaningful (the welded positions, in the order the triangle list first
// reaches them); every other attribute keeps one entry per original vertex, and a corner's
// welded position is fusedIndexMap[original index].
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

class SceneObject;

struct ExportMeshOptions {
  uint8_t keepPolygons = 1;       // rebuild the model's polygons from their triangle runs
  uint8_t applySubdivision = 1;   // the subdivided mesh when the object is subdivided
  uint8_t applyDisplacement = 0;  // positions and normals read back from the deformed GPU buffer
  uint8_t texcoords0 = 1;
  uint8_t texcoords1 = 0;
  uint8_t vertexColors = 0;
  uint8_t weld = 1;               // weld vertices of equal position through the fused index map

  static constexpr uint32_t kCount = 7;
  uint8_t* bytes() { return &keepPolygons; }
  static const char* fieldName(uint32_t p_index);
  uint8_t* field(const char* p_name);
};

// First index and index count of one sub-mesh in triangleIndices.
struct ExportIndexRange {
  uint32_t first = 0;
  uint32_t count = 0;
};

struct ExportMeshData {
  ExportMeshOptions options;
  std::vector<float> positions;   // 3 per vertex
  std::vector<float> normals;     // 3 per vertex, empty without normals
  std::vector<float> tangents;    // 3 per vertex
  std::vector<float> bitangents;  // 3 per vertex
  std::vector<float> colors;      // 3 per vertex for 4-component colours, else the stream's count
  std::vector<float> uv0;         // 2 per vertex, zeros when not wanted or absent
  std::vector<float> uv1;         // 2 per vertex when wanted and present
  std::vector<uint32_t> fusedIndexMap;     // per vertex: its representative, after a weld its welded index
  std::vector<uint32_t> polygonCorners;    // corners of every rebuilt polygon, sub-mesh after sub-mesh
  std::vector<uint32_t> triangleIndices;   // the mesh's whole index list
  std::vector<int32_t> polygonSizes;       // corner count of each polygon of polygonCorners
  std::vector<uint32_t> subMeshFirstPolygon;  // per sub-mesh: its first entry of polygonSizes
  std::vector<uint32_t> subMeshPolygonCount;  // per sub-mesh: its entries of polygonSizes
  std::vector<std::vector<uint32_t>> subMeshTriangles;  // per sub-mesh: 3 indices per triangle
  std::vector<std::vector<uint32_t>> subMeshPolygons;   // per sub-mesh: its polygon corners
  std::vector<SceneObject*> subMeshes;     // the SMHO children, not counted
  std::vector<ExportIndexRange> indexRanges;  // per sub-mesh
  uint32_t vertexCount = 0;  // after a weld: the number of welded vertices
};

// The weld step of SceneExportMap::getExportMeshData: renumbers the representatives in the
// order the triangle list first reaches them and keeps their positions in front. Vertices no
// triangle reaches map to 0xFFFFFFFF.
void compactWeldedVertices(ExportMeshData& r_data);

}  // namespace orvo
