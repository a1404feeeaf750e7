// The mesh object as the owner of its subdivision: the skeleton deformer that skins its base
// mesh and the auxiliary rig over the subdivided vertices.
#include <cstring>

#include "anim/animationdeformerskeleton.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "scene/meshsceneobject.h"
#include "scene/sceneposing.h"

namespace orvo {

namespace {

// The skeleton that skins the base mesh vertex by vertex (not rigid, one rest vertex per base
// vertex); null otherwise.
AnimationDeformerSkeleton* baseSkin(const MeshSceneObject& p_object) {
  const MeshSubdivisionDescriptor& sd = *p_object.subdivision;
  AnimationDeformerSkeleton* skin = MeshSubdivision::ownerSkeleton(sd);
  const Mesh* base = sd.baseMesh ? sd.baseMesh.get() : p_object.mesh.get();
  if (!skin || skin->rigid || !base || skin->vertexCount != base->numVertices() || skin->clusterCount() == 0 ||
      skin->linkCounts.size() != skin->vertexCount || skin->restPositions.size() != size_t(skin->vertexCount) * 3 ||
      skin->restNormals.size() != skin->restPositions.size())
    return nullptr;
  return skin;
}

}  // namespace

bool MeshSceneObject::skinRestArrays(const float*& r_positions, const float*& r_normals, uint32_t& r_count) const {
  AnimationDeformerSkeleton* skin = baseSkin(*this);
  if (!skin || MeshSubdivision::ownerDeformer(*subdivision, DEFORMER_BLEND_SHAPES)) return false;
  r_positions = skin->restPositions.data();
  r_normals = skin->restNormals.data();
  r_count = skin->vertexCount;
  return true;
}

uint32_t MeshSceneObject::skinClusterCount() const {
  AnimationDeformerSkeleton* skin = baseSkin(*this);
  return skin ? skin->clusterCount() : 0;
}

bool MeshSceneObject::skinVertexWeights(float* r_table, uint32_t p_vertexCount) const {
  AnimationDeformerSkeleton* skin = baseSkin(*this);
  if (!skin || skin->vertexCount != p_vertexCount) return false;
  std::vector<uint32_t> offsets(p_vertexCount);
  return MeshSubdivision::getVertexClusterWeights(*skin, r_table, offsets.data());
}

bool MeshSceneObject::createSkinRig(MeshSubdivisionDescriptor& r_desc, const float* p_weights, uint32_t p_vertexCount,
                                   uint32_t p_clusterCount) {
  r_desc.skinRig = createAuxSkinRig(p_weights, p_vertexCount, p_clusterCount);
  return bool(r_desc.skinRig);
}

void MeshSceneObject::copySkinRigRest(MeshSubdivisionDescriptor& r_desc, const Mesh& p_mesh, bool p_positionsOnly) {
  if (!r_desc.skinRig) return;
  AnimationDeformerSkeleton& rig = *r_desc.skinRig;
  const size_t floats = size_t(p_mesh.numVertices()) * 3;
  const std::pair<uint32_t, std::vector<float>*> streams[4] = {{MESH_ATTR_POSITION, &rig.restPositions},
                                                               {MESH_ATTR_NORMAL, &rig.restNormals},
                                                               {MESH_ATTR_TANGENT, &rig.restTangents},
                                                               {MESH_ATTR_BITANGENT, &rig.restBitangents}};
  for (const auto& [slot, rest] : streams) {
    if (p_positionsOnly && slot != MESH_ATTR_POSITION) break;
    if (p_mesh.components(slot) == 3 && rest->size() == floats) std::memcpy(rest->data(), p_mesh.attribute(slot), floats * 4);
  }
}

}  // namespace orvo
