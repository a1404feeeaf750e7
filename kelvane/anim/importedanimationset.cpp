/*
 * Owns a model's clips, deformers and shared matrices, answers per-frame queries and bakes each
 * object's world transforms. Baking asks the clip for a hash per frame, starts a new run where the
 * hash changes and computes one matrix per run; for a rigidly skinned object the bone enters both
 * hash and matrix. Deformers must be registered before baking, because rigidBone looks them up at
 * that moment. checkClipFrames and checkBakeSteps put a bound on the work and are meaningful only
 * ahead of the bake.
 */
#include "anim/importedanimationset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/animationdeformerblendshapes.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/animatedtransform.h"
#include "core/log.h"

namespace orvo {

namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// Continues a 64-bit FNV-1 hash over the 8 bytes of a value, lowest first.
uint64_t continueHash(uint64_t p_hash, uint64_t p_value) {
  // Takes the bytes by shifting, so the result does not depend on the machine's byte order.
  for (int i = 0; i < 8; ++i) {
    p_hash *= kFnvPrime;
    p_hash ^= (p_value >> (8 * i)) & 0xFF;
  }
  return p_hash;
}

}  // namespace

// The caller owns the new object until addAnimationDeformer takes it over. An unknown kind, for
// example from a file, gives null, which addAnimationDeformer refuses.
AnimationDeformer* createAnimationDeformer(uint32_t p_kind) {
  switch (p_kind) {
    case DEFORMER_SKELETON:
      return new AnimationDeformerSkeleton();
    case DEFORMER_VERTEX_CACHE:
      return new AnimationDeformerVertexCache();
    case DEFORMER_BLEND_SHAPES:
      return new AnimationDeformerBlendShapes();
    default:
      return nullptr;
  }
}

// Entry 0 of the matrix list is the identity from the start, and clear restores it, so index 0 can
// be used without adding anything.
ImportedAnimationSet::ImportedAnimationSet() { m_matrices.push_back(matrix::identity()); }

ImportedAnimationSet::~ImportedAnimationSet() = default;

// ---- queries ----------------------------------------------------------------------------------

ImportedObjectAnimation* ImportedAnimationSet::getObjectAnimation(uint32_t p_animationIndex,
                                                                  uint32_t p_objectIndex) const {
  ImportedAnimation* clip = getAnimation(p_animationIndex);
  if (!clip) {
    logWarning("ImportedAnimationSet::getObjectAnimation - no animation %i", int(p_animationIndex));
    return nullptr;
  }
  ImportedObjectAnimation* object = clip->getObjectAnimation(p_objectIndex);
  if (!object) logWarning("ImportedAnimationSet::getObjectAnimation - no object %i", int(p_objectIndex));
  return object;
}

bool ImportedAnimationSet::getAnimatedTransform(uint32_t p_animationIndex, uint32_t p_objectIndex, float p_time,
                                                matrix& r_matrix, bool p_loop) const {
  // Set first, so that the failing returns below also leave a usable matrix. A clip index past the
  // end counts as not animated: identity and true.
  r_matrix = matrix::identity();
  if (p_animationIndex >= animationCount()) return true;
  ImportedAnimation* clip = getAnimation(p_animationIndex);
  ImportedObjectAnimation* object = getObjectAnimation(p_animationIndex, p_objectIndex);
  if (!clip) {
    logWarning("ImportedAnimationSet::getAnimatedTransform - no animation %i for object %i", int(p_animationIndex),
               int(p_objectIndex));
    return false;
  }
  if (!object) {
    logWarning("ImportedAnimationSet::getAnimatedTransform - animation %i has no object %i, max %i",
               int(p_animationIndex), int(p_objectIndex), int(clip->getObjectCount()));
    return false;
  }
  matrix m = object->getTransformAtTime(p_time, p_loop);
  // A target other than the object's own node means the object is aimed at it.
  // importAnimationsFromFile sets both indices to the same node, so its clips skip this step.
  if (object->targetIndex != object->nodeIndex) {
    const ImportedObjectAnimation* target = getObjectAnimation(p_animationIndex, object->targetIndex);
    if (target) {
      const matrix aim = target->getTransformAtTime(p_time, p_loop);
      // Elements 12 to 14 of the target's matrix are its position. Aiming comes before the scale
      // below, while both positions are still in the clip's units.
      aimTransformAt(m, aim.m + 12);
    }
  }
  // Only the translation is scaled; the rotation and scale rows stay, so the model changes its
  // distances and not its size here.
  for (int i = 12; i < 15; ++i) m.m[i] *= scale;
  r_matrix = m;
  return true;
}

// Visible is the answer whenever the clip or the object cannot be found, so an object without
// animation is not hidden.
bool ImportedAnimationSet::isVisibleAtTime(uint32_t p_animationIndex, uint32_t p_objectIndex, float p_time) const {
  if (p_animationIndex >= animationCount()) return true;
  ImportedAnimation* clip = getAnimation(p_animationIndex);
  ImportedObjectAnimation* object = getObjectAnimation(p_animationIndex, p_objectIndex);
  if (!clip) {
    logWarning("ImportedAnimationSet::isVisibleAtTime - no animation %i for object %i", int(p_animationIndex),
               int(p_objectIndex));
    return true;
  }
  if (!object) {
    logWarning("ImportedAnimationSet::isVisibleAtTime - animation %i has no object %i, max %i", int(p_animationIndex),
               int(p_objectIndex), int(clip->getObjectCount()));
    return true;
  }
  return object->hasNonZeroScaleAtTime(p_time);
}

// Kind 0 matches a deformer of any kind. When several fit, the one registered first is returned.
AnimationDeformer* ImportedAnimationSet::findAnimationDeformer(uint32_t p_objectIndex, uint32_t p_kind) const {
  for (const auto& deformer : m_deformers) {
    if (deformer->objectIndex == p_objectIndex && (p_kind == 0 || deformer->kind == p_kind)) return deformer.get();
  }
  return nullptr;
}

// ---- building ---------------------------------------------------------------------------------

bool ImportedAnimationSet::addAnimations(uint32_t p_count) {
  for (uint32_t i = 0; i < p_count; ++i) m_animations.push_back(std::make_unique<ImportedAnimation>());
  return p_count > 0;
}

ImportedAnimation* ImportedAnimationSet::getAnimation(uint32_t p_index) const {
  return p_index < m_animations.size() ? m_animations[p_index].get() : nullptr;
}

// Compares addresses, not contents; r_index is -1 when the clip does not belong to this set.
bool ImportedAnimationSet::findAnimationIndex(const ImportedAnimation* p_animation, int32_t& r_index) const {
  for (size_t i = 0; i < m_animations.size(); ++i) {
    if (m_animations[i].get() == p_animation) {
      r_index = int32_t(i);
      return true;
    }
  }
  r_index = -1;
  return false;
}

void ImportedAnimationSet::appendAnimation(std::unique_ptr<ImportedAnimation> p_animation) {
  // Null is dropped here, because the loops over m_animations dereference their entries without a
  // test.
  if (p_animation) m_animations.push_back(std::move(p_animation));
}

// Takes ownership on true. On false for a duplicate the set already owns the pointer, so the
// caller must not delete it.
bool ImportedAnimationSet::addAnimationDeformer(AnimationDeformer* p_deformer) {
  if (!p_deformer) return false;
  for (const auto& deformer : m_deformers) {
    if (deformer.get() == p_deformer) {
      logWarning("ImportedAnimationSet::addAnimationDeformer - skin deformer already registered!");
      return false;
    }
  }
  m_deformers.emplace_back(p_deformer);
  return true;
}

AnimationDeformer* ImportedAnimationSet::getAnimationDeformer(uint32_t p_index) const {
  return p_index < m_deformers.size() ? m_deformers[p_index].get() : nullptr;
}

AnimationDeformerVertexCache* ImportedAnimationSet::addAnimationDeformerVertexCache(uint32_t p_objectIndex) {
  if (findAnimationDeformer(p_objectIndex, DEFORMER_VERTEX_CACHE)) {
    logWarning("ImportedAnimationSet::addAnimationDeformerVertexCache object %i already used", int(p_objectIndex));
  }
  auto* deformer = new AnimationDeformerVertexCache();
  deformer->objectIndex = p_objectIndex;
  m_deformers.emplace_back(deformer);
  return deformer;
}

// Returns the index of an equal matrix or appends a new one, so indices handed out earlier stay
// valid until clear. The comparison is exact per element: matrices that differ by rounding get
// separate entries, and one holding a NaN never matches. Each call searches the list from the
// front.
uint32_t ImportedAnimationSet::addMatrix(const matrix& p_matrix) {
  for (size_t i = 0; i < m_matrices.size(); ++i) {
    bool equal = true;
    for (int e = 0; e < 16 && equal; ++e) equal = m_matrices[i].m[e] == p_matrix.m[e];
    if (equal) return uint32_t(i);
  }
  m_matrices.push_back(p_matrix);
  return uint32_t(m_matrices.size() - 1);
}

// Factors accumulate: 2 followed by 3 leaves six times the starting scale. The clips' keys are
// untouched, as getAnimatedTransform applies the scale when asked.
void ImportedAnimationSet::multiplyScale(float p_factor) {
  if (p_factor != 1.0f) scale *= p_factor;
}

// Goes through the whole set because all clips must list the same objects in the same order;
// splitting the object in one clip alone would shift the meaning of the new index.
bool ImportedAnimationSet::insertExtraTransformNodeInAll(uint32_t p_objectIndex) {
  for (const auto& clip : m_animations) clip->insertExtraTransformNode(p_objectIndex);
  return true;
}

void ImportedAnimationSet::clear() {
  m_animations.clear();
  m_deformers.clear();
  m_matrices.assign(1, matrix::identity());
  vertexCacheSource = nullptr;
  scale = 1.0f;
}

// Exchanges the contents without copying clips or deformers. Pointers to them stay valid but
// afterwards belong to the other set.
void ImportedAnimationSet::swapContents(ImportedAnimationSet& r_other) {
  m_animations.swap(r_other.m_animations);
  m_deformers.swap(r_other.m_deformers);
  m_matrices.swap(r_other.m_matrices);
  packedCopy.swap(r_other.packedCopy);
  std::swap(vertexCacheSource, r_other.vertexCacheSource);
  std::swap(scale, r_other.scale);
  std::swap(serializedSize, r_other.serializedSize);
  std::swap(chunkSlot, r_other.chunkSlot);
}

// ---- baking ----------------------------------------------------------------------------------

namespace {

// The frames over which some channel of the objects can change. A channel with two or more
// keys holds its first key's value up to the lower of its first and last key frames and its
// last key's value from the higher one on (whatever order the keys were stored in); a channel
// with fewer keys never changes. Outside [lo, hi] nothing changes.
struct KeySpan {
  // While false, lo and hi mean nothing. The first animated channel then sets them directly, since
  // a minimum with the initial 0 would stretch the span back to frame 0.
  bool any = false;
  double lo = 0.0, hi = 0.0;

  // Can be called repeatedly to join several chains. Channels keyed at 10 and 40 and at 25 and 60
  // give a span of 10 to 60.
  void widen(const ImportedAnimation& p_clip, const std::vector<uint32_t>& p_objects) {
    for (uint32_t index : p_objects) {
      const ImportedObjectAnimation* object = p_clip.getObjectAnimation(index);
      if (!object) continue;
      for (const AnimatedPropertyScalar<float>* channel : object->localTransform.channels) {
        const uint32_t n = channel ? channel->keys.getKeyFrameCount() : 0;
        // A missing channel counts as 0 keys and a single key is constant, so neither widens the
        // span.
        if (n < 2) continue;
        const double a = double(float(channel->keys.keys()[0].frame));
        const double b = double(float(channel->keys.keys()[n - 1].frame));
        lo = any ? std::min({lo, a, b}) : std::min(a, b);
        hi = any ? std::max({hi, a, b}) : std::max(a, b);
        any = true;
      }
    }
  }
};

}  // namespace

// Returns the first cluster of the object's skin when that skin is rigid, otherwise null. A
// deformer index past the end or of another kind also ends in null, because the cast passes null
// through.
const AnimationDeformerSkeleton::Cluster* ImportedAnimationSet::rigidBone(const ImportedObjectAnimation& p_object) const {
  if (p_object.deformer < 0) return nullptr;
  const auto* skin = dynamic_cast<const AnimationDeformerSkeleton*>(getAnimationDeformer(uint32_t(p_object.deformer)));
  return skin && skin->rigid && skin->clusterCount() > 0 ? skin->getCluster(0) : nullptr;
}

// Fills r_transform with one matrix per run of equal frames. The cost lies in hashing, which is
// limited to the frames between the first and last key, and matrices are composed only where a run
// begins. If the clip, object or frame count is refused, r_transform is left as it was.
void ImportedAnimationSet::cacheWorldTransforms(uint32_t p_animationIndex, uint32_t p_objectIndex,
                                                AnimatedTransform& r_transform) {
  ImportedAnimation* clip = getAnimation(p_animationIndex);
  if (!clip) {
    logWarning("ImportedAnimationSet::cacheWorldTransforms - no animation %i", int(p_animationIndex));
    return;
  }
  const ImportedObjectAnimation* object = clip->getObjectAnimation(p_objectIndex);
  if (!object) {
    logWarning("ImportedAnimationSet::cacheWorldTransforms - no object %i for animation %i", int(p_objectIndex),
               int(p_animationIndex));
    return;
  }
  const uint32_t frames = object->frameCount;
  // Tested before any allocation or loop, since frameCount decides the size of both.
  if (frames > clip->frameLimit() || frames > kMaxBakedFrames) {
    logWarning("ImportedAnimationSet::cacheWorldTransforms - %u frames of object %i exceed the clip's %llu; nothing "
               "baked",
               frames, int(p_objectIndex), static_cast<unsigned long long>(clip->frameLimit()));
    return;
  }
  // An object without frames still gets a single identity entry, so there is a matrix to read.
  if (frames == 0) {
    r_transform.buildFrameCache({0}, 0);
    r_transform.setMatrixAtFrameIndex(0, matrix::identity());
    return;
  }
  // A rigid skin bakes its bone into the object.
  const AnimationDeformerSkeleton::Cluster* bone = rigidBone(*object);
  // Must cover every input of the baked matrix: the object, its bone and, in link mode 1, the
  // associate. An input left out would let its movement vanish into a run.
  auto hashAt = [&](uint32_t p_frame) {
    uint64_t hash = clip->getObjectAnimationHashAtFrame(p_objectIndex, p_frame);
    if (bone) {
      hash = continueHash(hash, clip->getObjectAnimationHashAtFrame(bone->linkIndex, p_frame));
      if (bone->linkMode == 1) hash = continueHash(hash, clip->getObjectAnimationHashAtFrame(bone->associateIndex, p_frame));
    }
    return hash;
  };
  // Only frames where some key of the objects hashed can change are hashed: the frames before
  // the span share frame first's hash, those after it frame last's.
  KeySpan span;
  span.widen(*clip, clip->ancestry(p_objectIndex));
  if (bone) {
    span.widen(*clip, clip->ancestry(bone->linkIndex));
    if (bone->linkMode == 1) span.widen(*clip, clip->ancestry(bone->associateIndex));
  }
  // Run starts in ascending order. Frame 0 is always one, so each frame has a run to belong to.
  std::vector<uint32_t> starts{0};
  if (span.any) {
    // Takes the last whole frame before the span, so that a jump right at its beginning is still
    // seen. Keys at 10 and 40 in a 100-frame clip give first = 9 and last = 40: 32 hashes and not
    // 100. The limit of frames - 1 is applied before the conversion, which keeps keys far past the
    // end in range.
    const uint32_t first = span.lo > 0.0 ? uint32_t(std::min(std::ceil(span.lo) - 1.0, double(frames - 1))) : 0;
    const uint32_t last = uint32_t(std::min(std::ceil(span.hi), double(frames - 1)));
    uint64_t previous = hashAt(first);
    for (uint32_t f = first + 1; f <= last; ++f) {
      const uint64_t hash = hashAt(f);
      // Compares with the preceding frame only. A pose that comes back after a change starts a new
      // run and is baked again.
      if (hash != previous) starts.push_back(f);
      previous = hash;
    }
  }
  r_transform.buildFrameCache(starts, frames);
  // Any frame of a run would give the same matrix; its first is used because the cache is
  // addressed by it.
  for (uint32_t e : starts) {
    const matrix world = clip->getGlobalTransform(p_objectIndex, e);
    matrix baked = world;
    if (bone) {
      const matrix link = clip->getGlobalTransform(bone->linkIndex, e);
      const matrix associate =
          bone->linkMode == 1 ? clip->getGlobalTransform(bone->associateIndex, e) : matrix::identity();
      // C · W in row-vector order: the bone's skinning matrix, then the object.
      baked = multiplyMatrix(world, skinClusterMatrix(*this, *bone, link, associate, world));
    }
    r_transform.setMatrixAtFrameIndex(e, baked);
  }
}

// Bakes each object of each clip into its own worldTransform. It has to be repeated after changes
// to keys, hierarchy or deformers, since the baked matrices do not follow them.
void ImportedAnimationSet::cacheAllWorldTransforms() {
  for (uint32_t a = 0; a < animationCount(); ++a) {
    ImportedAnimation* clip = m_animations[a].get();
    for (uint32_t o = 0; o < clip->getObjectCount(); ++o) {
      cacheWorldTransforms(a, o, clip->getObjectAnimation(o)->worldTransform);
    }
  }
}

// Refuses the set when one object claims more frames than its clip's timing allows, or when all
// objects together exceed kMaxBakedFrames. A clip of 2 seconds at 30 frames per second allows 61
// per object, so 62 is refused.
bool ImportedAnimationSet::checkClipFrames(const char* p_caller) const {
  uint64_t frames = 0;
  for (uint32_t a = 0; a < animationCount(); ++a) {
    const ImportedAnimation& clip = *m_animations[a];
    for (uint32_t o = 0; o < clip.getObjectCount(); ++o) {
      const uint32_t count = clip.getObjectAnimation(o)->frameCount;
      if (count > clip.frameLimit()) {
        logError("%s - object %u of clip %u claims %u frames, but the clip holds %llu (%g s at %g frames per second); "
                 "the set is refused",
                 p_caller, o, a, count, static_cast<unsigned long long>(clip.frameLimit()), double(clip.len),
                 double(clip.fps));
        return false;
      }
      frames += count;
    }
  }
  if (frames > kMaxBakedFrames) {
    logError("%s - the set bakes %llu frames, more than %llu; the set is refused", p_caller,
             static_cast<unsigned long long>(frames), static_cast<unsigned long long>(kMaxBakedFrames));
    return false;
  }
  return true;
}

// Limits what checkClipFrames does not see: a deep hierarchy makes each frame dearer. An object
// with 100 frames and a chain of 4 counts 400 steps; a rigid bone with a chain of 5 raises that to
// 900. The sum is an estimate from above for hashing, since frames outside the key span are not
// hashed.
bool ImportedAnimationSet::checkBakeSteps(const char* p_caller) const {
  uint64_t steps = 0;
  for (const auto& clip : m_animations) {
    for (uint32_t o = 0; o < clip->getObjectCount(); ++o) {
      const ImportedObjectAnimation& object = *clip->getObjectAnimation(o);
      uint64_t chain = clip->ancestry(o).size();
      if (const AnimationDeformerSkeleton::Cluster* bone = rigidBone(object)) {
        chain += clip->ancestry(bone->linkIndex).size();
        if (bone->linkMode == 1) chain += clip->ancestry(bone->associateIndex).size();
      }
      // Widened before the multiplication, so a large frame count times a long chain does not wrap
      // at 32 bits.
      steps += uint64_t(object.frameCount) * chain;
    }
  }
  if (steps > kMaxBakeSteps) {
    logError("%s - the set bakes its frames over %llu object evaluations, more than %llu; the set is refused", p_caller,
             static_cast<unsigned long long>(steps), static_cast<unsigned long long>(kMaxBakeSteps));
    return false;
  }
  return true;
}

}  // namespace orvo
