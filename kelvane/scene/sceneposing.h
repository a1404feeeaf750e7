// Posing scene objects at an animation time, and the time queries over their matrices.
//
// The animator's data live in the animation library (anim/sceneobjectanimator.h), which knows
// nothing of scene objects; the operations that need the owner's kind, hierarchy and transform
// are here, as free functions over a scene object.
//
// Times are in seconds; property sets are evaluated at frame = time x the scene's frame rate.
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
