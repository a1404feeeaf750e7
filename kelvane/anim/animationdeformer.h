// AnimationDeformer: the interface of the deformers that move imported mesh objects over time
// (kinds: 1 skeleton skinning, 2 vertex cache, 3 blend shapes), and the vertex-cache deformer.
//
// Deformers live in an imported animation set's deformer list and are stored with it, packed
// (undo history, in-memory copies) or as serializer blocks (scene files). Every packed block
// of this subsystem is little-endian without padding and starts with u32 dataVersion (0),
// u32 reserved and u64 dataSize (the whole block); a block's size is always recomputed from
// its contents, and readers advance past a sub-block by that recomputed size. The vertex-cache
// deformer's block is just its u32 object index.
//
// Not reference counted: the set owns its deformers and deletes them through the virtual
// destructor. Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"

namespace orvo {

class ImportedAnimationSet;
class Mesh;
class MeshSceneObject;
class Serializer;

enum AnimationDeformerKind : uint8_t {
  DEFORMER_NONE = 0,
  DEFORMER_SKELETON = 1,
  DEFORMER_VERTEX_CACHE = 2,
  DEFORMER_BLEND_SHAPES = 3,
};

// What a deformer writes, and what it needs to know of the mesh object it moves. The scene makes
// it from the object (deformTargetOf in scene/meshsceneobject.h).
struct DeformTarget {
  // The mesh deformers write: the subdivision's base mesh when the object is subdivided, else the
  // object's own mesh; null without either. The object keeps it alive.
  Mesh* mesh = nullptr;
  // The object shows a subdivided mesh (the subdivision code then deforms it from the posed skin).
  bool subdivisionActive = false;
  // Playback of the object's external model loops.
  bool looping = false;
  // The mesh object itself, for deformers that replace its mesh or sub-meshes (vertex caches
  // whose face lists change); null when the target was made without one.
  MeshSceneObject* object = nullptr;
};

class AnimationDeformer {
 public:
  AnimationDeformer() = default;
  AnimationDeformer(const AnimationDeformer&) = delete;
  AnimationDeformer& operator=(const AnimationDeformer&) = delete;
  virtual ~AnimationDeformer() = default;

  // The exact number of bytes packData writes.
  virtual uint64_t totalDataSize() const { return 0; }
  virtual bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const;
  virtual bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize);
  virtual bool write(Serializer& p_serializer) const = 0;
  virtual bool read(Serializer& p_serializer) = 0;
  // Writes the mesh's vertex data for the clip, object and time; true when written.
  virtual bool deformMeshSceneObject(ImportedAnimationSet* p_set, uint32_t p_animationIndex, uint32_t p_objectIndex,
                                     const DeformTarget& p_target, float p_time, bool p_inPlace) = 0;

  uint32_t objectIndex = 0;  // the imported object whose mesh this deformer moves ("index")
  uint8_t kind = DEFORMER_NONE;
};

// Moves a mesh by the vertex samples of an Alembic archive.
class AnimationDeformerVertexCache : public AnimationDeformer {
 public:
  AnimationDeformerVertexCache() { kind = DEFORMER_VERTEX_CACHE; }

  uint64_t totalDataSize() const override { return 4; }
  // The object index as u32; the expected size must be 4.
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const override;
  // Fewer than 4 bytes fail and leave the index as it was.
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) override;
  // Block "VCache" with "index" (u32).
  bool write(Serializer& p_serializer) const override;
  bool read(Serializer& p_serializer) override;
  // Hands the work to the set's vertex-cache source; the animation index is not used.
  bool deformMeshSceneObject(ImportedAnimationSet* p_set, uint32_t p_animationIndex, uint32_t p_objectIndex,
                             const DeformTarget& p_target, float p_time, bool p_inPlace) override;
};

// What an imported set's vertex-cache deformers read their vertex samples from: the open
// archive of the model (an Alembic reader of the model import), not owned by the set.
class VertexCacheSource {
 public:
  virtual ~VertexCacheSource() = default;
  // Brings the target to the shape of the archive's node p_nodeIndex at p_time (seconds from
  // the archive's start); false when nothing was written.
  virtual bool deformVertexCache(const DeformTarget& p_target, float p_time, uint32_t p_nodeIndex) = 0;
};

// The vertex-cache source of a set (null for no set).
VertexCacheSource* vertexCacheSource(ImportedAnimationSet* p_set);

// Drops the connectivity maps that describe the positions a deformation has just moved.
void clearPositionMaps(Mesh& r_mesh);

}  // namespace orvo
