// Events posted by scene editing.
//   EventSceneChange: the editor's event of a scene changed as a whole: loaded is true when
//     the scene was replaced by reading a scene file, false for every other change (undo or
//     redo, a new scene, a delete, a reloaded external model). Receivers refresh what they
//     show of the scene; scene-dependent caches are rebuilt fully when loaded is set.
//   EventObjectRename: an object got a new name (posted by the outline after a rename).
//   EventStasisGather: posted before an undo or redo reads the scene back, while a stasis
//     locker is open: objects deposit the expensive state they can hand to their successors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/smartreference.h"

namespace orvo {

class SceneObject;

class EventSceneChange : public Event {
 public:
  explicit EventSceneChange(bool p_loaded) : loaded(p_loaded) {}
  bool loaded = false;
};

class EventStasisGather : public Event {};

// Files changed on disk were reloaded: receivers refresh texture slots and previews. paths are
// the file names of every watched texture that was looked at, changed or not.
class EventResourceChange : public Event {
 public:
  bool texturesChanged = false;
  bool modelsChanged = false;
  std::vector<std::string> paths;
};

class EventObjectRename : public Event {
 public:
  explicit EventObjectRename(SceneObject* p_object);
  ~EventObjectRename() override;
  SmartReference<SceneObject> object;
};

}  // namespace orvo
