// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/paintmeshlist.h"

#include <algorithm>

#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

MeshSceneObject* paintParentMesh(const SubMeshSceneObject* p_subMesh) {
  return p_subMesh ? p_subMesh->getParentMesh() : nullptr;
}

std::vector<MeshSceneObject*> paintDistinctMeshes(const PaintSubMeshList& p_subMeshes) {
  std::vector<MeshSceneObject*> meshes;
  for (const SubMeshSceneObject* sub : p_subMeshes) {
    // A null list entry also comes back as a null parent, so one test skips both cases.
    MeshSceneObject* object = paintParentMesh(sub);
    if (object && std::find(meshes.begin(), meshes.end(), object) == meshes.end()) meshes.push_back(object);
  }
  return meshes;
}

SmartReference<Mesh> paintSourceMesh(const MeshSceneObject* p_object) {
  if (!p_object) return nullptr;
  const MeshSubdivisionDescriptor* sd = p_object->subdivision.get();
  // paintSourceRange tests the same three conditions; keep the two alike, or a range would index a
  // mesh it was not made for.
  if (sd && sd->enabled && sd->baseMesh) return sd->baseMesh;
  return p_object->mesh;
}

bool paintSourceRange(const SubMeshSceneObject* p_subMesh, uint32_t& r_firstIndex, uint32_t& r_indexCount) {
  r_firstIndex = r_indexCount = 0;
  const MeshSceneObject* object = paintParentMesh(p_subMesh);
  if (!object) return false;
  const MeshSubdivisionDescriptor* sd = object->subdivision.get();
  if (sd && sd->enabled && sd->baseMesh) {
    // Only sub-mesh children are counted, since the ranges are numbered without the other kinds.
    // With children camera, A, B, looking up B counts just A and gives k = 1.
    size_t k = 0;
    for (const SmartReference<SceneObject>& child : object->getChildren()) {
      if (child.get() == p_subMesh) break;
      if (child && child->getTypeCode() == fourCC("SMHO")) ++k;
    }
    // There can be more sub-meshes than stored ranges; the outputs then stay at the 0 set on
    // entry.
    if (k >= sd->baseSubMeshRanges.size()) return false;
    r_firstIndex = sd->baseSubMeshRanges[k].indexStart;
    r_indexCount = sd->baseSubMeshRanges[k].indexCount;
    return true;
  }
  r_firstIndex = p_subMesh->drawItem.currentRange.indexStart;
  r_indexCount = p_subMesh->drawItem.currentRange.indexCount;
  return true;
}

}  // namespace orvo
