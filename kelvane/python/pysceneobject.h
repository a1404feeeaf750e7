// orvo.SceneObject: the base type of every scene-tree object a plugin reaches: name, place in the
// tree, visibility, locking, the outline's collapsed state, the uid, duplication and deletion,
// child lookup, keyframes and bounds. Every member first finds the live object by uid; a gone
// object fails with ReferenceError "The Scene Object doesn't exist anymore" except `uid`.
// Wrappers compare by uid and cannot be hashed.
#pragma once

#include <cstdint>

#include "python/pythonapi.h"

namespace orvo {

class AnimatedPropertySet;

// Fills the slots of the orvo.SceneObject type object (constructor, members, comparison).
void fillSceneObjectType(PyTypeObject& r_type);
// After a plugin keyed a frame of one owner (its property set p_keyed): with a lerp mode name the
// keys at p_frame are selected in the Keyframes window's curve editor, and for "linear",
// "spline", "splineBreak" or "step" the owner's keys at that frame take that interpolation; the
// keys of other objects at the frame keep theirs. Nothing without a lerp.
void selectNewKeys(uint32_t p_frame, const char* p_lerp, AnimatedPropertySet* p_keyed);

}  // namespace orvo
