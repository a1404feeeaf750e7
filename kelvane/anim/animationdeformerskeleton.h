// AnimationDeformerSkeleton (deformer kind 1): linear blend skinning of one imported mesh.
//
// Clusters are the bones of the imported skin. Each names a link object (the imported object
// whose motion drives it), optionally an associate object, and bind matrices in the set's
// matrix table. Posing computes one skinning matrix per cluster from the baked world
// transforms of the link, associate and skinned objects; deformation blends those matrices per
// vertex through the vertex-major link map (links per vertex, cluster and weight per link) and
// writes positions, normals, tangents and bitangents into the mesh.
//
// Skinning matrices, in the row-vector order of imported rigs (B · L applies B first):
//   normal form          B · L · O⁻¹            (B base, L link, O skinned object)
//   associate form (1)   B · L · A⁻¹ · M · W⁻¹  (A associate, M "AsscMat", W "WorldMat")
// orvo::matrix composes column vectors, so the code multiplies them in reverse order.
//
// A rig whose single cluster moves every vertex with weight 1 is rigid: it keeps no
// per-vertex data, is never deformed per vertex, and the set bakes its bone into the object.
//
// Data from files and packed blocks is checked before use: a rig whose link map does not add
// up, whose arrays do not match their counts or whose links name missing clusters is refused.
// A missing rest normal, tangent or bitangent array reads as zeros, and a vertex whose blend
// has no length (no links) gets zero vectors, never NaN.
//
// Owned by its imported animation set. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/animationdeformer.h"
#include "core/matrix.h"
#include "mesh/skinrig.h"

namespace orvo {

class Mesh;
class Stream;

// The link map and rest arrays are the SkinRig record the geometry code reads.
class AnimationDeformerSkeleton : public AnimationDeformer, public SkinRig {
 public:
  static constexpr uint32_t kHeaderSize = 40;
  static constexpr uint32_t kClusterPackedSize = 28;

  struct Cluster {
    // Replaces the vertex index and weight arrays by n entries; false for 0.
    bool allocate(uint32_t p_count);

    int32_t linkMode = 0;  // 1: associate form
    std::vector<uint32_t> vertexIndices;  // import-time input of the link map; not stored
    uint32_t vertexCount = 0;
    std::vector<float> weights;
    uint32_t linkIndex = 0;
    std::string name = "NONE";
    uint32_t associateIndex = 0;
    matrix skinningMatrix = matrix::identity();  // result of the last posing
    uint32_t worldMatrixIndex = 0;
    uint32_t baseMatrixIndex = 0;
    uint32_t associateMatrixIndex = 0;
  };

  AnimationDeformerSkeleton() { kind = DEFORMER_SKELETON; }

  // Replaces the clusters by p_count default ones; 0 leaves none and answers false.
  bool allocateClusters(uint32_t p_count);
  Cluster* getCluster(uint32_t p_index) const;
  uint32_t clusterCount() const { return uint32_t(m_clusters.size()); }
  void generateVertexClusterLinkMap();
  void makeRigidIfSingleCluster();
  void clear();

  // Every cluster's skinning matrix at the time; false without the clip or the object.
  bool poseSkeleton(ImportedAnimationSet* p_set, uint32_t p_animationIndex, uint32_t p_objectIndex,
                    const DeformTarget& p_target, float p_time);
  bool deformMeshSceneObject(ImportedAnimationSet* p_set, uint32_t p_animationIndex, uint32_t p_objectIndex,
                             const DeformTarget& p_target, float p_time, bool p_inPlace) override;
  // The blend of the posed clusters into the mesh's four streams (the mesh must have the rig's
  // vertex count; the caller checks). Positions come from the mesh when p_inPlace is set.
  void skinVertices(Mesh& r_mesh, float p_scale, bool p_inPlace) const;

  uint64_t totalDataSize() const override;
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const override;
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) override;
  bool write(Serializer& p_serializer) const override;
  bool read(Serializer& p_serializer) override;
  // The rig for the web-viewer package: counts, clusters and the link map, no rest arrays.
  bool writeRigToStream(Stream& p_stream) const;

  // Renumbers the per-vertex data for a mesh whose vertex k is the rig's vertex p_sourceOf[k]
  // (a tangent step that split vertices): links, rest arrays and the clusters' vertex lists.
  // False, with the rig unchanged, when an entry names no vertex of the rig or the rig's arrays
  // do not match its counts.
  bool remapVertices(const std::vector<uint32_t>& p_sourceOf);

  // True when the per-vertex part exists (vertices, not rigid, arrays present).
  bool hasVertexData() const { return vertexCount != 0 && !rigid && !linkCounts.empty(); }

 private:
  // Posing steps shared by poseSkeleton and deformation; p_caller names the method in the
  // warnings of missing links and associates.
  void poseClusters(ImportedAnimationSet& p_set, uint32_t p_animationIndex, uint32_t p_objectIndex, float p_time,
                    bool p_loop, const char* p_caller);
  // False (logged) when the per-vertex data does not add up.
  bool validateVertexData(const char* p_caller) const;
  // True when every per-vertex and per-link array has its count's size.
  bool hasCompleteArrays() const;
  // Weights that are no finite numbers (a damaged file) become 0, with one warning naming the
  // count; they would turn their vertices into NaN.
  void dropNonFiniteWeights(const char* p_caller);

  std::vector<std::unique_ptr<Cluster>> m_clusters;
};

// The matrix table entry, or the identity with a warning for an index outside the table.
matrix skinTableMatrix(const ImportedAnimationSet& p_set, uint32_t p_index, const char* p_caller);
// The skinning matrix of a cluster from its link, associate and object transforms (the
// associate is used in link mode 1 only, the object in every other mode).
matrix skinClusterMatrix(const ImportedAnimationSet& p_set, const AnimationDeformerSkeleton::Cluster& p_cluster,
                         const matrix& p_link, const matrix& p_associate, const matrix& p_object);

}  // namespace orvo
