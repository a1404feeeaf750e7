// ImportedAnimationSet: everything an imported model brings for animation.
//
// Holds the clips (ImportedAnimation), the deformers, a table of bind matrices shared by the
// skin deformers (16 floats each in orvo::matrix memory order; one identity after
// construction and clear), a position scale and the vertex-cache source. It answers the
// animator's questions for one imported object at one time (transform, visibility, deformer)
// and bakes every object's world transform once per distinct frame, so that playback only
// samples stored matrices.
//
// Stored as named blocks in scene files ("BkdAnms", each clip, "MeshD4MR" per deformer,
// "MatTable") or as one packed block ("BkdAnms" {packed, psize} and "pData") for purpose codes
// 1 and 2. After reading, the set keeps its packed copy so that later packed writes are one
// block copy. The whole contents can be parked in the stasis store and taken back.
//
// Data from files is checked before use; a refused set logs a warning, keeps the parts read so
// far and reports false. Owns its clips and deformers. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/animationdeformer.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimation.h"
#include "core/matrix.h"

namespace orvo {

class AnimatedTransform;
class StreamChunk;

class ImportedAnimationSet {
 public:
  static constexpr uint32_t kHeaderSize = 32;
  // Bounds of what reading a set may bake: the frames of all objects of all clips (each keeps
  // one map entry per frame and at worst one matrix per frame), and those frames weighted by
  // the objects each one is evaluated over (the object, its ancestors and a rigid skin's bones).
  static constexpr uint64_t kMaxBakedFrames = uint64_t(1) << 21;
  static constexpr uint64_t kMaxBakeSteps = uint64_t(1) << 23;

  ImportedAnimationSet();
  virtual ~ImportedAnimationSet();
  ImportedAnimationSet(const ImportedAnimationSet&) = delete;
  ImportedAnimationSet& operator=(const ImportedAnimationSet&) = delete;

  // ---- queries ----
  ImportedObjectAnimation* getObjectAnimation(uint32_t p_animationIndex, uint32_t p_objectIndex) const;
  bool getAnimatedTransform(uint32_t p_animationIndex, uint32_t p_objectIndex, float p_time, matrix& r_matrix,
                            bool p_loop) const;
  bool isVisibleAtTime(uint32_t p_animationIndex, uint32_t p_objectIndex, float p_time) const;
  // The first deformer of the object with the kind (0: any kind), or null.
  AnimationDeformer* findAnimationDeformer(uint32_t p_objectIndex, uint32_t p_kind) const;

  // ---- building ----
  bool addAnimations(uint32_t p_count);
  // Moves every clip out of the set, which is left without clips.
  std::vector<std::unique_ptr<ImportedAnimation>> takeAnimations() { return std::move(m_animations); }
  void appendAnimation(std::unique_ptr<ImportedAnimation> p_animation);
  ImportedAnimation* getAnimation(uint32_t p_index) const;
  uint32_t animationCount() const { return uint32_t(m_animations.size()); }
  bool findAnimationIndex(const ImportedAnimation* p_animation, int32_t& r_index) const;
  // Takes ownership when accepted; a null or already registered deformer is refused.
  bool addAnimationDeformer(AnimationDeformer* p_deformer);
  AnimationDeformer* getAnimationDeformer(uint32_t p_index) const;
  uint32_t deformerCount() const { return uint32_t(m_deformers.size()); }
  AnimationDeformerVertexCache* addAnimationDeformerVertexCache(uint32_t p_objectIndex);
  uint32_t addMatrix(const matrix& p_matrix);
  uint32_t matrixCount() const { return uint32_t(m_matrices.size()); }
  const matrix& getMatrix(uint32_t p_index) const { return m_matrices[p_index]; }
  void setScale(float p_scale) { scale = p_scale; }
  void multiplyScale(float p_factor);
  bool insertExtraTransformNodeInAll(uint32_t p_objectIndex);
  void cacheWorldTransforms(uint32_t p_animationIndex, uint32_t p_objectIndex, AnimatedTransform& r_transform);
  void cacheAllWorldTransforms();
  void clear();
  // Exchanges everything the set holds (clips, deformers, matrices, scale, vertex-cache
  // source, packed copy) with another set.
  void swapContents(ImportedAnimationSet& r_other);

  // ---- serialization and stasis ----
  uint64_t totalDataSize() const;
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const;
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize);
  // Returns the bytes written to the serializer's stream.
  virtual uint64_t write(Serializer& p_serializer);
  virtual bool read(Serializer& p_serializer);
  void storeToStasis(uint64_t p_key);
  bool retrieveFromStasis(uint64_t p_key);
  // Whether the packed set at the stream's position holds exactly this set's data: Same leaves
  // the stream after it, NotPacked (no packed set there) and Differs where it was. (A set taken
  // from the stasis store is the model's latest: after its file was reloaded, an older undo
  // snapshot holds other data.)
  enum class StoredMatch { NotPacked, Differs, Same };
  StoredMatch matchStoredData(Serializer& p_serializer);

  VertexCacheSource* vertexCacheSource = nullptr;  // not owned
  float scale = 1.0f;
  uint64_t serializedSize = 0;
  StreamChunk* chunkSlot = nullptr;  // the chunk a keeping stream made of the last packed write
  std::vector<uint8_t> packedCopy;

 private:
  friend class ImportedAnimationsStasisPayload;
  bool readFields(Serializer& p_serializer, uint32_t p_clips, uint32_t p_deformers, uint32_t p_matrices);
  // Once the clips are read: false, with one logged error, when an object claims more frames
  // than its clip holds or the clips hold more frames than a set may bake.
  bool checkClipFrames(const char* p_caller) const;
  // Once the deformers are read too: false, with one logged error, when the frames weighted by
  // the objects each one is evaluated over pass the bound.
  bool checkBakeSteps(const char* p_caller) const;
  // The rigid skin bone whose motion is baked into the object, or null.
  const AnimationDeformerSkeleton::Cluster* rigidBone(const ImportedObjectAnimation& p_object) const;

  std::vector<std::unique_ptr<ImportedAnimation>> m_animations;
  std::vector<std::unique_ptr<AnimationDeformer>> m_deformers;
  std::vector<matrix> m_matrices;
};

// A new deformer of the kind in its initial state; null for any other code.
AnimationDeformer* createAnimationDeformer(uint32_t p_kind);

}  // namespace orvo
