// The events of texture projects: an explicit update request for a project (or for every
// project, with none) and the notice that a project is being destroyed.
#pragma once

#include "core/event.h"

namespace orvo {

class LayerProject;
class SceneObject;

class EventLayerProjectRequest : public Event {
 public:
  explicit EventLayerProjectRequest(LayerProject* p_project = nullptr) : project(p_project) {}
  // The update flags a texture-project object files for this request.
  uint32_t updateFlags() const {
    uint32_t flags = 0x400;
    if (relinkMaterials) flags |= 0x2;
    if (refreshLinkedMeshes) flags |= 0x1;
    if (fullRecomposite) flags |= 0x20;
    flags |= resetMasks ? 0x10 : 0x4;
    return flags;
  }

  LayerProject* project = nullptr;
  bool fullRecomposite = false;
  bool relinkMaterials = false;
  bool refreshLinkedMeshes = false;
  bool resetMasks = false;
  bool projectSwitched = false;
  bool channelsRefreshed = false;
};

class EventLayerProjectDelete : public Event {
 public:
  explicit EventLayerProjectDelete(SceneObject* p_owner) : owner(p_owner) {}
  SceneObject* owner = nullptr;
};

// An input-map slot of the current project changed (posted by the Input Maps panel).
class EventLayerProjectInputMapChanged : public Event {
 public:
  explicit EventLayerProjectInputMapChanged(int32_t p_slot) : slot(p_slot) {}
  int32_t slot = 0;
};

}  // namespace orvo
