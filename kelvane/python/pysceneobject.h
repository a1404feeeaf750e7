// orvo.SceneObject: the base type of every scene-tree object a plugin reaches: name, place in the
// tree, visibility, locking, the outline's collapsed state, the uid, duplication and deletion,
// child lookup, keyframes and bounds. Every member first finds the live object by uid; a gone
// object fails with ReferenceError "The Scene Object doesn't exist anymore" except `uid`.
// Wrappers compare by uid and cannot be hashed.
#pragma once

#include <cstdint>

#include "python/pythonapi.h"

namespace orvo {

// Fills the slots of the orvo.SceneObject type object (constructor, members, comparison).
void fillSceneObjectType(PyTypeObject& r_type);
// After a plugin keyed a frame: with a lerp mode name the new keys at p_frame are selected in the
// Keyframes window's curve editor and, for "linear", "spline", "splineBreak" or "step", take
// that interpolation. Nothing without the window or a lerp.
void selectNewKeys(uint32_t p_frame, const char* p_lerp);

}  // namespace orvo
