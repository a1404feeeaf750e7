// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/sharedbufferdata.h"

#include "import/importedobjects.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "scene/meshsceneobject.h"

namespace orvo {

// Manages the arrays a conversion fills and turns its recorded sections into children of a mesh
// object. createSubMeshObjects reads just the sections and the target object's own mesh, so it
// still works once freeArrays has run.
SharedBufferData::SharedBufferData() = default;

SharedBufferData::~SharedBufferData() {
  freeArrays();
  duplicatePairs[0].clear();
  duplicatePairs[1].clear();
  sections.clear();
  mesh = nullptr;
}

// Leaves vertexCount and numSrcVertices as they were, so test the pointers, not the counts, to
// learn whether an array exists.
void SharedBufferData::freeArrays() {
  positions.reset();
  normalsCopy.reset();
  extraArrays[0].reset();
  extraArrays[1].reset();
  perSource.reset();
  srcVertexIndex.reset();
  srcNormalsIndex.reset();
  sourcePositions.reset();
}

void SharedBufferData::allocate(uint32_t p_vertexCount, uint32_t p_sourceCount, bool p_perSource, bool p_normalsCopy,
                                bool p_vertexMap, bool p_normalMap) {
  // Clearing first leaves an optional array that is not requested this time null instead of
  // keeping its old size.
  freeArrays();
  vertexCount = p_vertexCount;
  numSrcVertices = int32_t(p_sourceCount);
  // Widened so that 3 * v cannot wrap in 32 bits: 1500000000 vertices need 4500000000 floats,
  // above 4294967295.
  const size_t v = p_vertexCount, n = p_sourceCount;
  positions.reset(new float[3 * v]);
  perSource.reset(new uint32_t[n]);
  if (p_perSource) sourcePositions.reset(new float[3 * n]);
  if (p_normalsCopy) normalsCopy.reset(new float[3 * v]);
  if (p_vertexMap) srcVertexIndex.reset(new uint32_t[v]);
  if (p_normalMap) srcNormalsIndex.reset(new uint32_t[v]);
}

bool SharedBufferData::createSubMeshObjects(MeshSceneObject& r_object) {
  SmartReference<MaterialResource> fallback = createMaterial(nullptr, nullptr, true);
  // The object's mesh must be set beforehand, or "Default" gets empty ranges.
  if (sections.empty()) {
    const uint32_t indices = r_object.mesh ? r_object.mesh->numIndices() : 0;
    const uint32_t edges = r_object.mesh ? r_object.mesh->numWireframeIndices() : 0;
    addImportedSubMesh(r_object, "Default", fallback, 0, indices, 0, edges);
  }
  for (const MeshSection& section : sections) {
    addImportedSubMesh(r_object, section.name, section.material, section.indexStart, section.indexCount,
                       section.wireframeStart, section.wireframeCount);
  }
  r_object.flags |= SOF_COLLAPSED;
  return true;
}

}  // namespace orvo
