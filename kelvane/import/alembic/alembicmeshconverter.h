// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// AlembicMeshConverter: an Alembic mesh sample (through AlembicMeshWrapper) as the program's
// indexed triangle mesh, and the per-frame deformation of meshes imported from an archive.
//
//   loadAndIndexMeshData   welds corners into vertices (same position index, normal index and
//                          texture coordinate), triangulates (quads along the shorter diagonal,
//                          larger polygons as fans), builds the wireframe and the quad list and
//                          groups triangles into one section per face set, in face-set order;
//                          for dynamic meshes it records each vertex's source position and
//                          normal in the SharedBufferData
//   indexMeshData          only those two maps, numbered exactly as the conversion numbers them
//   deformMesh             a mesh object to its node's shape at a time: in place through the maps
//                          (positions interpolated between the samples around the time), or
//                          rebuilt from the nearest sample when the face lists change
//
// A polygon of fewer than 3 corners or naming a position past the points is dropped (one
// warning per mesh), so the triangle list always holds whole triangles. Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

class AlembicMeshWrapper;
class AlembicReader;
class MeshSceneObject;
class SharedBufferData;

class AlembicMeshConverter {
 public:
  static SmartReference<Mesh> loadAndIndexMeshData(const AlembicMeshWrapper& p_wrapper, SharedBufferData& r_data,
                                                   float p_scale, bool p_dynamic, bool p_importMaterials);
  static bool indexMeshData(const AlembicMeshWrapper& p_wrapper, SharedBufferData* r_data);
  // p_time counts from the reader's start time.
  static bool deformMesh(AlembicReader* p_reader, MeshSceneObject* p_object, float p_time, int32_t p_nodeIndex);
};

}  // namespace orvo
