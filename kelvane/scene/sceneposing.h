// Posing scene objects at an animation time, and the time queries over their matrices.
//
// The animator's data live in the animation library (anim/sceneobjectanimator.h), which knows
// nothing of scene objects; the operations that need the owner's kind, hierarchy and transform
// are here, as free functions over a scene object.
//
// Times are in seconds; property sets are evaluated at frame = time x the scene's frame rate
// (Timeline::framePosition: a frame's own time gives exactly that frame).
// Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"

namespace orvo {

class Scene;
class SceneObject;

// The scene's frame rate for posing and playback. A rate that is zero, negative or not finite
// (a damaged scene file) would reach divisions and float-to-integer conversions: it counts as
// 30, with a warning.
float sceneFrameRate(const Scene* p_scene);
// Seconds x frame rate as a frame number: negative gives 0, beyond the unsigned range gives
// the largest frame; the fraction is rounded (truncated, plus one above one half).
uint32_t frameAtTime(double p_seconds, float p_framesPerSecond);

// Poses the object at a time. Skipped when the time equals the animator's last time and
// p_force is off. Otherwise: the animated properties at that time, then the kind's own steps
// (the active sky's refresh, a turntable's spin, a camera's focal length from its field of
// view), then the animated visibility reaches the hidden flag, and the object and its
// descendants are told that their transform changed.
void applyAtTime(SceneObject& r_object, float p_seconds, bool p_force);

// The time the object is posed at: its animator's last time, or the timeline's current time
// while it was never posed.
float currentPoseTime(const SceneObject& p_object);

// The object's local matrix at a time from its keyed channels (a channel without keys gives its
// current value): a point p maps to (p - pivot) S Rz Rx Ry + t. A turntable gives its current
// local matrix with the spin rotation of that time.
matrix getLocalTransformAtTime(SceneObject& r_object, float p_seconds);

// p_local decomposed, its translation, rotation and scale replaced where their properties have
// keys at the time, and a turntable's spin applied (used where an edited matrix is re-posed).
matrix getLocalTransformAtTime(SceneObject& r_object, const matrix& p_local, float p_seconds);

// The object's world matrix at a time: its local matrix at that time, then each ancestor's,
// from the parent up to the root.
matrix getWorldTransformAtTime(SceneObject& r_object, float p_seconds);

// The camera relation of focal length (mm) and vertical field of view (degrees) through a
// 24 mm frame height.
float focalLengthForFieldOfView(float p_degrees);
float fieldOfViewForFocalLength(float p_millimetres);

}  // namespace orvo

namespace orvo {

class AnimatedProperty;
class AnimationDeformer;
class AnimationSet;
class ExternalSceneObject;
class ImportedAnimation;
class ImportedAnimationSet;
class ImportedObjectAnimation;

// ---- The imported model animation of an object (the parts of an external model) ----

// The object itself or its nearest ancestor that is an external model; null when none is.
ExternalSceneObject* findExternalSceneObject(SceneObject& r_object);
ImportedAnimationSet* getImportedAnimationSet(SceneObject& r_object);
// The imported clip of that index; null when out of range, with a warning without a model.
ImportedAnimation* getImportedAnimation(SceneObject& r_object, uint32_t p_animationIndex);
// The object's node in the clip the model's current animation samples (the base pose and an
// invalid choice give null), or in the clip of the given index.
ImportedObjectAnimation* getImportedObjectAnimation(SceneObject& r_object);
ImportedObjectAnimation* getImportedObjectAnimation(SceneObject& r_object, uint32_t p_animationIndex);
// "Focal Length" of the object's imported node (imported cameras); null when it has none.
AnimatedProperty* findFocalLengthProperty(SceneObject& r_object);
// A mesh object with dynamic mesh data whose first deformer exists and is not a rigid skin.
bool hasMeshDeformation(SceneObject& r_object);
// The first deformer of the object's node with the kind (0 any, 1 skeleton, 2 vertex cache,
// 3 blend shapes), when the mesh is deformed or its skin is rigid; else null.
AnimationDeformer* getAnimationDeformer(SceneObject& r_object, uint32_t p_kind);
bool isRigidSkin(SceneObject& r_object);
// The model's clip time at a scene time; -1 without a model or without imported clips.
float getModelAnimationTime(SceneObject& r_object, float p_seconds);
// The clip the model samples at a scene time and the time in it; false (clip -1, time -1)
// without a model or without imported clips.
bool getModelClipTime(SceneObject& r_object, float p_seconds, int32_t& r_clip, float& r_clipTime);
// The node's imported matrix at a scene time; identity when unavailable.
matrix animationTransformAtTime(SceneObject& r_object, float p_seconds);
// The node's imported matrix relative to its parent's (when the parent follows the model too).
matrix getAnimatedLocalTransformAtTime(SceneObject& r_object, float p_seconds);
// (1, 1, 1, 1), or for an animated part other than 0 the keyed scale of its world channels in
// clip 0 at frame 0.
void getImportedBaseScale(SceneObject& r_object, float r_scale[4]);
bool loopsAnimation(SceneObject& r_object);
// hasModelAnimation = the model has imported clips and the part index is not 0.
void refreshModelAnimationFlag(SceneObject& r_object);
// Poses the object from the imported model animation at a scene time (see the cpp); false
// without a model, without clips, or when the mesh's deformer is missing.
bool applyExternalAnimationData(SceneObject& r_object, float p_seconds, bool& r_meshDeformed);

}  // namespace orvo
