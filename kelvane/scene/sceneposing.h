// Posing scene objects at an animation time.
//
// STAND-IN for the animator's posing until the animated-transform work replaces it: what the
// scene needs of SceneObjectAnimator::applyAtTime and getLocalTransformAtTime, as free
// functions over a scene object. Imported model animation and deformers are not applied here.
#pragma once

#include "core/matrix.h"

namespace orvo {

class SceneObject;

// Unless the time equals the animator's last time and p_force is off: evaluates the object's
// animated properties at frame = seconds x the timeline's frame rate, then the kind's own
// effects (a turntable spins), and records the time. The transform follows the properties.
void applyAtTime(SceneObject& r_object, float p_seconds, bool p_force);

// The time the object is posed at: its animator's last time, or the timeline's current time
// while it was never posed.
float currentPoseTime(const SceneObject& p_object);

// The object's local matrix at a time: p_local decomposed, its translation, rotation and scale
// replaced where their properties have keys, and a turntable's spin applied.
matrix getLocalTransformAtTime(SceneObject& r_object, const matrix& p_local, float p_seconds);

}  // namespace orvo
