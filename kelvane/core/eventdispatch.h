// Delivery of the queued events to their receivers: the loop the editor's per-pass delivery
// (Editor::dispatchEvents) runs with its scene and a receiver over its registered windows. The
// scene takes the events through its own handleEvent; a window's control tree takes them
// through Control::broadcastEvent over the window and its descendants (ControlEventReceiver in
// gui/control.h for one tree). Tools that drive a scene of their own pass only the scene.
#pragma once

#include <span>

#include "core/event.h"

namespace orvo {

// Something that hears about posted events: the scene, a window (which hands the event on to
// its child controls after its own handling). Receivers test the event's kind by dynamic type
// and ignore kinds they do not know; they may keep their own handle on the event.
class EventReceiver {
 public:
  virtual ~EventReceiver() = default;
  virtual void handleEvent(Event& p_event) = 0;
};

// Until the queue is empty: takes the oldest event, hands it to the scene (when there is one)
// and then to each window in order, and releases it. Events posted during delivery are
// delivered in the same call, after the ones queued before them.
void dispatchEvents(EventReceiver* p_scene, std::span<EventReceiver* const> p_windows);

}  // namespace orvo
