/*
 * Defines the rename event's constructor and destructor where SceneObject is a complete type.
 */
#include "scene/sceneevents.h"

#include "scene/sceneobject.h"

namespace orvo {

EventObjectRename::EventObjectRename(SceneObject* p_object) : object(p_object) {}
EventObjectRename::~EventObjectRename() = default;

}  // namespace orvo
