// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The meshes behind a list of sub-mesh objects, as the paint geometry (G-buffer, UV padding
// lookup, surface crawler) numbers their triangles: the distinct parent mesh objects in
// first-seen order, each contributing its whole triangle list, the original (unsubdivided)
// mesh when its subdivision keeps one. Triangle identifiers run from 1 over all of them;
// identifier minus 1 is the crawler's triangle index.
//
// Does not: check that the list holds only sub-meshes of mesh objects beyond logging the
// ones that are not (they are skipped).
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

class MeshSceneObject;
class SubMeshSceneObject;

using PaintSubMeshList = std::vector<SubMeshSceneObject*>;

// The parent mesh object of a sub-mesh, or null, logging "SubMesh has somehow become the
// child of something other than a MeshObject" for a sub-mesh under another kind of parent.
MeshSceneObject* paintParentMesh(const SubMeshSceneObject* p_subMesh);
// The distinct parent mesh objects of the list in first-seen order.
std::vector<MeshSceneObject*> paintDistinctMeshes(const PaintSubMeshList& p_subMeshes);
// The mesh whose triangles a mesh object contributes: its subdivision's base mesh while
// subdivision is on and keeps one, else its own mesh (null without either).
SmartReference<Mesh> paintSourceMesh(const MeshSceneObject* p_object);
// The index range of the sub-mesh in the source mesh: with subdivision on, the original range
// found by the sub-mesh's position among the object's ranges (false when there is none);
// else its current range.
bool paintSourceRange(const SubMeshSceneObject* p_subMesh, uint32_t& r_firstIndex, uint32_t& r_indexCount);

}  // namespace orvo
