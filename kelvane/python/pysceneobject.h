// orvo.SceneObject: the base type of every scene-tree object a plugin reaches: name, place in the
// tree, visibility, locking, the outline's collapsed state, the uid, duplication and deletion,
// child lookup, keyframes and bounds. Every member first finds the live object by uid; a gone
// object fails with ReferenceError "The Scene Object doesn't exist anymore" except `uid`.
// Wrappers compare by uid and cannot be hashed.
#pragma once

#include "python/pythonapi.h"

namespace orvo {

// Fills the slots of the orvo.SceneObject type object (constructor, members, comparison).
void fillSceneObjectType(PyTypeObject& r_type);

}  // namespace orvo
