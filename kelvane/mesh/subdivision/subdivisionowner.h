// What subdivision asks of the scene object that owns a descriptor.
//
// The mesh library cannot reach animators, deformers or scene objects, so the object's side of
// subdivision comes through this interface: its tangent method, the skeleton deformer that
// skins its base mesh, and the auxiliary skin rig that poses the subdivided vertices. The scene
// layer implements it for mesh objects and hands it to the descriptor (`owner`); a descriptor
// without one belongs to no object, which reads as unskinned with the program's own tangents.
#pragma once

#include <cstdint>

namespace orvo {

class Mesh;
class MeshSubdivisionDescriptor;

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
};

}  // namespace orvo
