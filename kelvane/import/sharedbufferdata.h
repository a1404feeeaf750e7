// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SharedBufferData: what a mesh converter keeps about one converted mesh besides the mesh:
// its material sections and, for meshes deformed frame by frame, the maps from each output
// vertex back to the source position and normal it was made from. The Alembic, FBX and USD
// mesh conversions fill it; createSubMeshObjects turns its sections into the sub-mesh
// children of a mesh object.
//
// Arrays are owned and freed on destruction or by the next allocate; contents are not
// initialised. The mesh and the section materials are counted references. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

class MaterialResource;
class MeshSceneObject;

// One material section of a converted mesh.
struct MeshSection {
  std::string name;
  SmartReference<MaterialResource> material;
  uint32_t indexStart = 0;      // in the mesh's triangle index list
  uint32_t indexCount = 0;
  uint32_t wireframeStart = 0;  // in the mesh's wireframe index list
  uint32_t wireframeCount = 0;
};

class SharedBufferData {
 public:
  SharedBufferData();
  ~SharedBufferData();
  SharedBufferData(const SharedBufferData&) = delete;
  SharedBufferData& operator=(const SharedBufferData&) = delete;

  // Frees every array that is set.
  void freeArrays();
  // Frees the arrays, stores the counts, then allocates the positions work array (3 x V) and
  // the per-source array (N) always, the source positions (3 x N) with p_perSource, the
  // normals copy (3 x V) with p_normalsCopy, srcVertexIndex (V) with p_vertexMap and
  // srcNormalsIndex (V) with p_normalMap.
  void allocate(uint32_t p_vertexCount, uint32_t p_sourceCount, bool p_perSource, bool p_normalsCopy, bool p_vertexMap,
                bool p_normalMap);
  // The sub-mesh children of the mesh object, one per section in order (or one "Default" over
  // the whole mesh when there are none); marks the object collapsed. Always true.
  bool createSubMeshObjects(MeshSceneObject& r_object);

  uint8_t flags[4] = {};             // the FBX conversion's marks (1: blend shapes, 3: skinned)
  bool hasNormals = false;           // srcNormalsIndex is filled
  bool hasColours = false;           // a corner read a vertex colour (FBX)
  float radius[2] = {0.0f, 0.0f};    // largest distance of a vertex from the origin, unscaled
  SmartReference<Mesh> mesh;
  std::vector<MeshSection> sections;
  std::vector<uint32_t> duplicatePairs[2];  // the FBX skinning import's duplicate pairs

  std::unique_ptr<float[]> positions;         // 3 per output vertex (work array)
  std::unique_ptr<float[]> normalsCopy;       // 3 per output vertex, as first produced
  std::unique_ptr<float[]> extraArrays[2];    // not allocated here; freed with the record
  std::unique_ptr<uint32_t[]> perSource;      // one per source position
  std::unique_ptr<uint32_t[]> srcVertexIndex;   // source position of each output vertex
  std::unique_ptr<uint32_t[]> srcNormalsIndex;  // source normal of each output vertex, or null
  std::unique_ptr<float[]> sourcePositions;   // 3 per source position, on request
  int32_t numSrcVertices = 0;
  uint32_t vertexCount = 0;
};

}  // namespace orvo
