// What subdivision asks of the scene object that owns a descriptor.
//
// The mesh library cannot reach animators, deformers or scene objects, so the object's side of
// subdivision comes through this interface: its tangent method, its deformers (the skeleton
// deformer that skins its base mesh as a SkinRig record with its cluster poses), the auxiliary
// skin rig that poses the subdivided vertices, and the mesh and buffers it displays. The scene
// layer implements it for mesh objects and hands it to the descriptor (`owner`); a descriptor
// without one belongs to no object, which reads as unskinned with the program's own tangents,
// without deformers and with nothing displayed.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

class Mesh;
class MeshSubdivisionDescriptor;
struct SkinClusterPose;
struct SkinRig;

// The kinds of imported-animation deformers an owner may have (the animation library's numbers).
enum SubdivisionDeformerKind : uint32_t {
  SUBDIVISION_ANY_DEFORMER = 0,
  SUBDIVISION_SKELETON_DEFORMER = 1,
  SUBDIVISION_VERTEX_CACHE_DEFORMER = 2,
  SUBDIVISION_BLEND_SHAPE_DEFORMER = 3,
};

class SubdivisionOwner {
 public:
  virtual ~SubdivisionOwner() = default;

  // The object's tangent method: 1 MikkTSpace, 2 Maya, 3 3ds Max, any other the base generator.
  virtual int32_t tangentMethod() const = 0;

  // When the object's animator has a skeleton deformer and no blend-shape deformer: that
  // deformer's rest positions and rest normals (3 floats per vertex, r_count vertices), which
  // stay valid while the deformer lives; false otherwise.
  virtual bool skinRestArrays(const float*& r_positions, const float*& r_normals, uint32_t& r_count) const = 0;

  // The cluster count of the object's skeleton deformer; 0 when it has none.
  virtual uint32_t skinClusterCount() const = 0;
  // The deformer's weights as a dense table of its vertex count x cluster count floats, which
  // the caller allocates zeroed (the driver's getVertexClusterWeights).
  virtual bool skinVertexWeights(float* r_table, uint32_t p_vertexCount) const = 0;

  // Replaces the descriptor's skin rig by a new one over p_vertexCount vertices with the dense
  // weights (p_vertexCount x p_clusterCount); false when none results.
  virtual bool createSkinRig(MeshSubdivisionDescriptor& r_desc, const float* p_weights, uint32_t p_vertexCount,
                             uint32_t p_clusterCount) = 0;
  // Copies the mesh's positions (and, unless p_positionsOnly, normals, tangents and bitangents)
  // into the rest arrays of the descriptor's skin rig, which has the mesh's vertex count.
  virtual void copySkinRigRest(MeshSubdivisionDescriptor& r_desc, const Mesh& p_mesh, bool p_positionsOnly) = 0;

  // The level modes' questions. An owner that answers none of them (the defaults) has no
  // deformers and displays nothing.
  // True when the object has an imported-animation deformer of the kind (SubdivisionDeformerKind).
  virtual bool hasDeformer(uint32_t) const { return false; }
  // The object's skeleton deformer as its rig record, as it is (rigid or not; the caller checks
  // the arrays), with its cluster count in r_clusterCount; null (and 0) when there is none.
  virtual const SkinRig* skeletonRig(uint32_t& r_clusterCount) const {
    r_clusterCount = 0;
    return nullptr;
  }
  // The posed matrix and form of the skeleton deformer's cluster; false without it.
  virtual bool skeletonClusterPose(uint32_t, SkinClusterPose&) const { return false; }
  // The base vertices the object's blend-shape deformer moves (r_vertices replaced); empty
  // without one.
  virtual void blendShapeVertices(std::vector<uint32_t>& r_vertices) const { r_vertices.clear(); }
  // The mesh the object displays (null when none), and whether that mesh has its buffers.
  virtual Mesh* displayedMesh() const { return nullptr; }
  virtual bool hasDisplayBuffers() const { return false; }
};

}  // namespace orvo
