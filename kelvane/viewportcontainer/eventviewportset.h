// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// EventViewportSet: asks the container that holds the node to show another viewport in its
// place (a change of view kind). The node is a plain pointer (the container checks that its tree
// still holds it); the new viewport is held until the event is handled.
#pragma once

#include "core/event.h"
#include "viewport/viewport.h"

namespace orvo {

class ViewportNode;

class EventViewportSet : public Event {
 public:
  EventViewportSet(ViewportNode* p_node, Viewport* p_viewport) : node(p_node), viewport(p_viewport) {}
  ViewportNode* node = nullptr;
  SmartReference<Viewport> viewport;
};

}  // namespace orvo
