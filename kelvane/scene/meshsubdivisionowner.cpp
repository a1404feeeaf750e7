// The mesh object as the owner of its subdivision: its deformers (the skeleton deformer that
// skins its base mesh, the blend shapes that move it), the auxiliary rig over the subdivided
// vertices, and the mesh it displays.
#include <cstring>

#include "anim/animationdeformerblendshapes.h"
#include "anim/animationdeformerskeleton.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "scene/meshsceneobject.h"
#include "scene/sceneposing.h"

namespace orvo {

namespace {

// Gives the subdivision code access to the object's deformers without exposing their classes.
// Queries about skinning the base mesh go through baseSkin, which accepts a skeleton only if its
// arrays fit that mesh; skeletonRig and skeletonClusterPose go through the looser skeleton and
// also serve rigid ones. createSkinRig builds the auxiliary rig from a weight table, and
// copySkinRigRest then fills its rest streams from a mesh. The assertion lets callers pass the
// subdivision's deformer kinds where the animation library's are expected.
static_assert(uint32_t(SUBDIVISION_ANY_DEFORMER) == DEFORMER_NONE &&
                  uint32_t(SUBDIVISION_SKELETON_DEFORMER) == DEFORMER_SKELETON &&
                  uint32_t(SUBDIVISION_VERTEX_CACHE_DEFORMER) == DEFORMER_VERTEX_CACHE &&
                  uint32_t(SUBDIVISION_BLEND_SHAPE_DEFORMER) == DEFORMER_BLEND_SHAPES,
              "the subdivision names the animation library's deformer kinds");

// The object's first deformer of the kind, as getAnimationDeformer finds it.
AnimationDeformer* deformer(const MeshSceneObject& p_object, uint32_t p_kind) {
  // The look-up takes a non-const object; the cast lets the const queries below use it.
  return getAnimationDeformer(const_cast<MeshSceneObject&>(p_object), p_kind);
}

// The object's skeleton deformer; null when there is none.
AnimationDeformerSkeleton* skeleton(const MeshSceneObject& p_object) {
  AnimationDeformer* found = deformer(p_object, DEFORMER_SKELETON);
  // The kind is checked again on the result because the static_cast relies on it.
  return found && found->kind == DEFORMER_SKELETON ? static_cast<AnimationDeformerSkeleton*>(found) : nullptr;
}

// The skeleton that skins the base mesh vertex by vertex (not rigid, one rest vertex per base
// vertex); null otherwise.
AnimationDeformerSkeleton* baseSkin(const MeshSceneObject& p_object) {
  const MeshSubdivisionDescriptor& sd = *p_object.subdivision;
  AnimationDeformerSkeleton* skin = skeleton(p_object);
  // Before a base mesh is set, the displayed mesh counts as the base.
  const Mesh* base = sd.baseMesh ? sd.baseMesh.get() : p_object.mesh.get();
  // Later code indexes these arrays by vertex, so each size must agree: 100 base vertices need 100
  // link counts and 300 floats each of rest positions and normals.
  if (!skin || skin->rigid || !base || skin->vertexCount != base->numVertices() || skin->clusterCount() == 0 ||
      skin->linkCounts.size() != skin->vertexCount || skin->restPositions.size() != size_t(skin->vertexCount) * 3 ||
      skin->restNormals.size() != skin->restPositions.size())
    return nullptr;
  return skin;
}

}  // namespace

// Refuses when blend shapes are present, as they move the vertices and the skeleton's rest arrays
// alone would not describe the base. The pointers lead into the deformer's own vectors and hold
// only while those are neither resized nor destroyed. On false the outputs are untouched.
bool MeshSceneObject::skinRestArrays(const float*& r_positions, const float*& r_normals, uint32_t& r_count) const {
  AnimationDeformerSkeleton* skin = baseSkin(*this);
  if (!skin || deformer(*this, DEFORMER_BLEND_SHAPES)) return false;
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
  // Scratch space the weight call needs, one entry per vertex; it is dropped afterwards.
  std::vector<uint32_t> offsets(p_vertexCount);
  return MeshSubdivision::getVertexClusterWeights(*skin, skin->clusterCount(), r_table, offsets.data());
}

bool MeshSceneObject::createSkinRig(MeshSubdivisionDescriptor& r_desc, const float* p_weights, uint32_t p_vertexCount,
                                   uint32_t p_clusterCount) {
  // The old rig is replaced even when creation yields null, so after a false result the descriptor
  // has no rig.
  r_desc.skinRig = createAuxSkinRig(p_weights, p_vertexCount, p_clusterCount);
  return bool(r_desc.skinRig);
}

void MeshSceneObject::copySkinRigRest(MeshSubdivisionDescriptor& r_desc, const Mesh& p_mesh, bool p_positionsOnly) {
  if (!r_desc.skinRig) return;
  PosedSkinRig& rig = *r_desc.skinRig;
  const size_t floats = size_t(p_mesh.numVertices()) * 3;
  const std::pair<uint32_t, std::vector<float>*> streams[4] = {{MESH_ATTR_POSITION, &rig.restPositions},
                                                               {MESH_ATTR_NORMAL, &rig.restNormals},
                                                               {MESH_ATTR_TANGENT, &rig.restTangents},
                                                               {MESH_ATTR_BITANGENT, &rig.restBitangents}};
  for (const auto& [slot, rest] : streams) {
    // Positions come first in the table, so breaking at the next slot copies them alone.
    if (p_positionsOnly && slot != MESH_ATTR_POSITION) break;
    // A stream is copied only if the mesh has three components there and the rig's array has the
    // same length: 50 vertices give 150 floats, or 600 bytes. Otherwise the rig keeps its former
    // values.
    if (p_mesh.components(slot) == 3 && rest->size() == floats) std::memcpy(rest->data(), p_mesh.attribute(slot), floats * 4);
  }
}

bool MeshSceneObject::hasDeformer(uint32_t p_kind) const { return deformer(*this, p_kind) != nullptr; }

const SkinRig* MeshSceneObject::skeletonRig(uint32_t& r_clusterCount) const {
  AnimationDeformerSkeleton* skin = skeleton(*this);
  // Counts the clusters of a rigid skeleton too, for which skinClusterCount returns 0.
  r_clusterCount = skin ? skin->clusterCount() : 0;
  return skin;
}

bool MeshSceneObject::skeletonClusterPose(uint32_t p_cluster, SkinClusterPose& r_pose) const {
  AnimationDeformerSkeleton* skin = skeleton(*this);
  const AnimationDeformerSkeleton::Cluster* cluster = skin ? skin->getCluster(p_cluster) : nullptr;
  // An object without a skeleton and an unknown cluster end here alike, with r_pose unchanged.
  if (!cluster) return false;
  r_pose.skinningMatrix = cluster->skinningMatrix;
  r_pose.linkMode = cluster->linkMode;
  return true;
}

void MeshSceneObject::blendShapeVertices(std::vector<uint32_t>& r_vertices) const {
  // Cleared first, so an object without blend shapes yields an empty list, not the caller's old
  // one.
  r_vertices.clear();
  AnimationDeformer* shapes = deformer(*this, DEFORMER_BLEND_SHAPES);
  if (shapes && shapes->kind == DEFORMER_BLEND_SHAPES)
    static_cast<AnimationDeformerBlendShapes*>(shapes)->collectAffectedVertices(r_vertices);
}

}  // namespace orvo
