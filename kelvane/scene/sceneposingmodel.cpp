// Posing the parts of an external model from its imported animation, and the time queries
// over the imported matrices and deformers.
#include <cmath>

#include "anim/animatedpropertyset.h"
#include "anim/animatedtransform.h"
#include "anim/animationdeformer.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/animationset.h"
#include "anim/importedanimation.h"
#include "anim/importedanimationset.h"
#include "anim/importedobjectanimation.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "mesh/mesh.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"

namespace orvo {

namespace {

// The type code is compared before the static_cast because nothing else proves the class. A mesh
// object with no mesh, or with one that is not dynamic, also gives null, so a non-null result can
// be deformed without further tests.
MeshSceneObject* dynamicMeshObject(SceneObject& r_object) {
  if (r_object.getTypeCode() != fourCC("MSHO")) return nullptr;
  auto& mesh = static_cast<MeshSceneObject&>(r_object);
  return mesh.mesh && mesh.mesh->isDynamic() ? &mesh : nullptr;
}

// The animator handed to the clip-time lookup is the model's own, not the part's, so the parts of
// one model follow one clock.
SmartReference<SceneObjectAnimator> modelAnimator(ExternalSceneObject& r_model) {
  return SmartReference<SceneObjectAnimator>(r_model.getAnimator());
}

// The sampled clip and clip time of the model at a scene time; false without clips.
bool modelClipTime(ExternalSceneObject& r_model, float p_seconds, int32_t& r_clip, float& r_clipTime) {
  // On false from this test the outputs are left as they were. On true r_clip can still be
  // negative, so callers check it before using it as an index.
  AnimationSet& set = r_model.getAnimationSet();
  if (!set.hasImportedAnimations()) return false;
  return set.getAnimationTime(modelAnimator(r_model), p_seconds, r_clip, r_clipTime);
}

// Steps 3, 4 and 6 of posing: the node's imported matrix at a scene time into r_matrix.
bool importedMatrixAt(SceneObject& r_object, ExternalSceneObject& r_model, float p_seconds, matrix& r_matrix,
                      const char* p_caller) {
  SceneObjectAnimator* animator = r_object.getAnimator();
  int32_t clip = -1;
  float clipTime = 0.0f;
  if (!animator || !modelClipTime(r_model, p_seconds, clip, clipTime)) return false;
  AnimationSet& set = r_model.getAnimationSet();
  // The name match comes before the lookup, in the same order as in applyExternalAnimationData, so
  // that both read partIndex as it stands after the match.
  set.matchPartByName(r_object.name, animator->partIndex);
  // The sign is tested first, so a clip of -1 never reaches the cast, which would turn it into
  // 4294967295. A failure is logged under p_caller's name, and r_matrix is not to be relied on
  // then.
  if (clip < 0 || !set.importedSet.getAnimatedTransform(uint32_t(clip), animator->partIndex, clipTime, r_matrix, set.loop)) {
    logWarning("WARNING: %s - couldn't getAnimatedTransform for %i \"%s\"\n", p_caller, int(animator->partIndex),
               r_object.name.c_str());
    return false;
  }
  return true;
}

// The deformer moves the object's mesh at the clip time, by the subdivision state.
void deformMesh(MeshSceneObject& r_mesh, ImportedAnimationSet& r_set, AnimationDeformer& r_deformer, uint32_t p_clip,
                uint32_t p_part, float p_clipTime) {
  const DeformTarget target = deformTargetOf(&r_mesh);
  if (!target.subdivisionActive) {
    r_deformer.deformMeshSceneObject(&r_set, p_clip, p_part, target, p_clipTime, false);
  } else if (r_deformer.kind == DEFORMER_SKELETON) {
    // The subdivided mesh is skinned from the posed clusters.
    static_cast<AnimationDeformerSkeleton&>(r_deformer).poseSkeleton(&r_set, p_clip, p_part, target, p_clipTime);
  } else {
    // The deformer moves the base mesh; the subdivided surface follows it.
    r_deformer.deformMeshSceneObject(&r_set, p_clip, p_part, target, p_clipTime, false);
    // The descriptor is dereferenced without a test: an active subdivision in the target has to
    // mean that the mesh holds one.
    MeshSubdivisionDescriptor& sd = *r_mesh.subdivision;
    // PN triangles need no adaptive mesh, while the other modes are refreshed only when one
    // exists. Setting the level to its present value is how the surface gets rebuilt over the
    // moved base mesh.
    if (sd.mode == SUBDIVISION_PN_TRIANGLES) {
      r_mesh.setTessellationLevel(int32_t(sd.level), true);
    } else if (sd.adaptiveMesh && sd.mode == SUBDIVISION_CATMULL_CLARK) {
      r_mesh.setTessellationLevel(int32_t(sd.level), true);
      r_mesh.refreshStatsText();
    } else if (sd.adaptiveMesh) {
      sd.adaptiveMesh->refreshFromExternalAnimation(sd);
      if (sd.reduction > 0 && r_deformer.kind == DEFORMER_VERTEX_CACHE) r_mesh.updateReducedMesh();
    }
  }
  // This comes last on all three paths, so the buffers are updated from the pose just made.
  r_mesh.updateDynamicVertexBuffers(r_set.scale);
}

}  // namespace

ExternalSceneObject* findExternalSceneObject(SceneObject& r_object) {
  // The walk starts at the object itself, so a model finds itself, and a model nested in another
  // one is found before the outer one.
  for (SceneObject* at = &r_object; at; at = at->getParent())
    if (at->getTypeCode() == fourCC("EXTO")) return static_cast<ExternalSceneObject*>(at);
  return nullptr;
}

ImportedAnimationSet* getImportedAnimationSet(SceneObject& r_object) {
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  // The pointer leads into the animation set the model holds; it is borrowed and must not be kept
  // beyond the model.
  return model ? &model->getAnimationSet().importedSet : nullptr;
}

ImportedAnimation* getImportedAnimation(SceneObject& r_object, uint32_t p_animationIndex) {
  ImportedAnimationSet* set = getImportedAnimationSet(r_object);
  if (!set) {
    logWarning("SceneObjectAnimator::getImportedAnimation - No Imported animation data for object \"%s\"",
               r_object.name.c_str());
    return nullptr;
  }
  // An index past the end gives null without a message here: with 3 clips, index 3 is refused
  // silently, and getImportedObjectAnimation logs the miss if it was the caller.
  return p_animationIndex < set->animationCount() ? set->getAnimation(p_animationIndex) : nullptr;
}

ImportedObjectAnimation* getImportedObjectAnimation(SceneObject& r_object, uint32_t p_animationIndex) {
  ImportedAnimation* clip = getImportedAnimation(r_object, p_animationIndex);
  if (!clip) {
    logWarning("SceneObjectAnimator::getImportedObjectAnimation - No Imported animation %i for object \"%s\"",
               int(p_animationIndex), r_object.name.c_str());
    return nullptr;
  }
  // An object without an animator is looked up as part 0. In a clip of 4 objects, part 4 is out of
  // range and logs two warnings; part 2 with an empty entry logs only the second.
  const uint32_t part = r_object.getAnimator() ? r_object.getAnimator()->partIndex : 0;
  ImportedObjectAnimation* object = part < clip->getObjectCount() ? clip->getObjectAnimation(part) : nullptr;
  if (!object) {
    if (part >= clip->getObjectCount())
      logWarning("ImportedAnimation::getObjectAnimation %i exceeds %i", int(part), int(clip->getObjectCount()));
    logWarning("SceneObjectAnimator::getImportedObjectAnimation - No animation for part %i in object \"%s\"", int(part),
               r_object.name.c_str());
  }
  return object;
}

ImportedObjectAnimation* getImportedObjectAnimation(SceneObject& r_object) {
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  if (!model) return nullptr;
  AnimationSet& set = model->getAnimationSet();
  // The index is checked here, before the overload that warns, so an object in its base pose does
  // not log on each query. With 2 clips, -1 and 2 return null quietly and 1 goes on.
  const int32_t clip = set.getSampledAnimationIndex(set.currentAnimation);
  if (clip < 0 || uint32_t(clip) >= set.importedSet.animationCount()) return nullptr;  // base pose, no choice
  return getImportedObjectAnimation(r_object, uint32_t(clip));
}

AnimatedProperty* findFocalLengthProperty(SceneObject& r_object) {
  ImportedObjectAnimation* object = getImportedObjectAnimation(r_object);
  AnimatedPropertySet* set = object ? object->getPropertySet() : nullptr;
  return set ? set->findAnimatedProperty("Focal Length", nullptr, true) : nullptr;
}

bool isRigidSkin(SceneObject& r_object) {
  ImportedAnimationSet* set = getImportedAnimationSet(r_object);
  const SceneObjectAnimator* animator = r_object.getAnimator();
  // The skeleton is searched for by kind, so it is found even when another deformer precedes it;
  // hasMeshDeformation looks at the first deformer only.
  AnimationDeformer* skeleton = set && animator ? set->findAnimationDeformer(animator->partIndex, DEFORMER_SKELETON) : nullptr;
  return skeleton && static_cast<AnimationDeformerSkeleton*>(skeleton)->rigid;
}

bool hasMeshDeformation(SceneObject& r_object) {
  if (!dynamicMeshObject(r_object)) return false;
  ImportedAnimationSet* set = getImportedAnimationSet(r_object);
  const SceneObjectAnimator* animator = r_object.getAnimator();
  AnimationDeformer* deformer = set && animator ? set->findAnimationDeformer(animator->partIndex, 0) : nullptr;
  if (!deformer) return false;
  // Only a rigid skeleton in first place is ruled out. A vertex cache or blend shape there counts
  // as deformation whatever follows it.
  return !(deformer->kind == DEFORMER_SKELETON && static_cast<AnimationDeformerSkeleton*>(deformer)->rigid);
}

AnimationDeformer* getAnimationDeformer(SceneObject& r_object, uint32_t p_kind) {
  // Each of the two tests is true only when the object has an animator and an imported set, which
  // is why the animator is dereferenced below without a check.
  if (!hasMeshDeformation(r_object) && !isRigidSkin(r_object)) return nullptr;
  ImportedAnimationSet* set = getImportedAnimationSet(r_object);
  return set ? set->findAnimationDeformer(r_object.getAnimator()->partIndex, p_kind) : nullptr;
}

float getModelAnimationTime(SceneObject& r_object, float p_seconds) {
  int32_t clip = -1;
  float clipTime = 0.0f;
  return getModelClipTime(r_object, p_seconds, clip, clipTime) ? clipTime : -1.0f;
}

bool getModelClipTime(SceneObject& r_object, float p_seconds, int32_t& r_clip, float& r_clipTime) {
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  r_clip = -1;
  r_clipTime = 0.0f;
  if (model && modelClipTime(*model, p_seconds, r_clip, r_clipTime)) return true;
  // Both outputs are set again because the failed lookup may have written to them; callers can
  // rely on -1 for each.
  r_clip = -1;
  r_clipTime = -1.0f;
  return false;
}

matrix animationTransformAtTime(SceneObject& r_object, float p_seconds) {
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  matrix result = matrix::identity();
  // A model without clips gives identity silently; a failed lookup has already logged its warning,
  // and the matrix is reset in case it was partly written.
  if (model && model->getAnimationSet().hasImportedAnimations() &&
      !importedMatrixAt(r_object, *model, p_seconds, result, "SceneObjectAnimator::animationTransformAtTime"))
    result = matrix::identity();
  return result;
}

matrix getAnimatedLocalTransformAtTime(SceneObject& r_object, float p_seconds) {
  if (!r_object.isAnimationDriven()) {
    logWarning("WARNING: SceneObjectAnimator::getAnimatedLocalTransformAtTime !animationControl()->hasModelAnimation()");
    return matrix::identity();
  }
  const matrix animated = animationTransformAtTime(r_object, p_seconds);
  SceneObject* parent = r_object.getParent();
  // A parent that does not follow the model contributes no imported matrix, so there is nothing to
  // take out.
  if (!parent || !parent->isAnimationDriven()) return animated;
  matrix parentInverse = animationTransformAtTime(*parent, p_seconds);
  // The imported matrices share one space, so the parent's is removed by its inverse: with
  // translations only, a part at x = 5 under a parent at x = 3 gives 2. A parent matrix that
  // cannot be inverted, such as one scaled to zero, leaves the part's matrix whole.
  if (!invertMatrix(parentInverse)) return animated;
  return applyThen(animated, parentInverse);
}

void getImportedBaseScale(SceneObject& r_object, float r_scale[4]) {
  // All four values are set before any early return, so the caller always gets a usable scale; the
  // fourth stays 1.
  for (int i = 0; i < 4; ++i) r_scale[i] = 1.0f;
  const SceneObjectAnimator* animator = r_object.getAnimator();
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  if (!animator || !animator->hasModelAnimation || animator->partIndex == 0 || !model ||
      !model->getAnimationSet().hasImportedAnimations())
    return;
  ImportedObjectAnimation* object = model->getAnimationSet().importedSet.getObjectAnimation(0, animator->partIndex);
  if (!object) return;
  for (int i = 0; i < 3; ++i) {
    // Channels 6 to 8 hold the scale. An axis without keys keeps 1: if only channel 7 has keys,
    // with 0.5 at frame 0, the result is (1, 0.5, 1, 1).
    AnimatedProperty* channel = object->worldTransform.channel(6 + i);
    double value = 1.0;
    if (channel && channel->keys.getKeyFrameCount() > 0 && channel->keys.evaluate(0.0f, value)) r_scale[i] = float(value);
  }
}

bool loopsAnimation(SceneObject& r_object) {
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  return model && model->getAnimationSet().loop;
}

void refreshModelAnimationFlag(SceneObject& r_object) {
  SceneObjectAnimator* animator = r_object.getAnimator();
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  if (animator)
    animator->hasModelAnimation = model && model->getAnimationSet().hasImportedAnimations() && animator->partIndex != 0;
}

bool applyExternalAnimationData(SceneObject& r_object, float p_seconds, bool& r_meshDeformed) {
  // Cleared first so that every early return reports no deformation; applyAtTime updates the
  // material modifiers only when it is set.
  r_meshDeformed = false;
  SceneObjectAnimator* animator = r_object.getAnimator();
  ExternalSceneObject* model = findExternalSceneObject(r_object);
  // Without a clip to follow nothing hides the part any more.
  if (!model || !animator || model == &r_object) {
    r_object.setAnimationHidden(false);
    // The model object itself has no part to pose, which counts as success as long as it has an
    // animator.
    return model && animator;
  }
  AnimationSet& set = model->getAnimationSet();
  int32_t clip = -1;
  float clipTime = 0.0f;
  if (!modelClipTime(*model, p_seconds, clip, clipTime)) {
    r_object.setAnimationHidden(false);
    return false;
  }
  set.matchPartByName(r_object.name, animator->partIndex);
  // A negative clip is passed on as the largest index instead of ending the pose, unlike in
  // importedMatrixAt; the visibility, matrix and deformer calls below all receive that value.
  const uint32_t sampled = clip < 0 ? 0xFFFFFFFFu : uint32_t(clip);

  // A zero scale hides the part and its subtree while it lasts, as the animation plays either
  // way; the user's hidden flag and the keys of "Visible" are left to themselves.
  r_object.setAnimationHidden(!set.importedSet.isVisibleAtTime(sampled, animator->partIndex, clipTime));
  // The matrix is stored in the animator. A failure is only logged, and the mesh is still deformed
  // below.
  if (!set.importedSet.getAnimatedTransform(sampled, animator->partIndex, clipTime, animator->animationTransform, set.loop))
    logWarning("SceneObjectAnimator::applyExternalAnimationData - couldn't getAnimatedTransform for %i \"%s\"",
               int(animator->partIndex), r_object.name.c_str());

  MeshSceneObject* mesh = dynamicMeshObject(r_object);
  if (!mesh) return true;
  AnimationDeformer* deformer = set.importedSet.findAnimationDeformer(animator->partIndex, 0);
  // By now the visibility and the matrix have been applied, so false here tells only that the mesh
  // was not moved.
  if (!deformer) return false;
  // Rigid skins come through here as well, since hasMeshDeformation is not asked, and they too are
  // reported as deformed.
  r_meshDeformed = true;
  deformMesh(*mesh, set.importedSet, *deformer, sampled, animator->partIndex, clipTime);
  return true;
}

}  // namespace orvo
