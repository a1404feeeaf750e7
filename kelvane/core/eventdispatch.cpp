#include "core/eventdispatch.h"

#include "core/eventqueue.h"

namespace orvo {

void dispatchEvents(EventReceiver* p_scene, std::span<EventReceiver* const> p_windows) {
  while (queuedEventCount() != 0) {
    SmartReference<Event> event = takeEvent();
    if (p_scene) p_scene->handleEvent(*event);
    for (EventReceiver* window : p_windows) {
      if (window) window->handleEvent(*event);
    }
    // `event` is released here: an event no receiver kept is destroyed now.
  }
}

}  // namespace orvo
