// The process-wide first-in-first-out queue of posted events.
//
// Code that makes a change posts an Event; the editor's per-pass update later takes the events
// out oldest first and hands each to its receivers, so receivers see changes at a well-defined
// point of the main loop. Events posted while others are being delivered are appended and
// delivered in the same pass. Loading a scene or stepping the undo history throws pending
// events away.
//
// The queue has no lock: post, take and discard on the main thread only. It holds no storage
// until the first post; at process exit it discards what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/event.h"

namespace orvo {

// Appends the event at the back. The queue takes over the caller's reference and the caller's
// handle becomes empty. An empty handle posts nothing.
void postEvent(SmartReference<Event>&& p_event);
template <class T>
void postEvent(SmartReference<T>&& p_event) {
  SmartReference<Event> event(p_event);
  p_event.release();
  postEvent(std::move(event));
}

// Removes the oldest event and returns it; an empty handle when the queue is empty.
SmartReference<Event> takeEvent();

// Releases every queued event, newest first (destroying those nobody else holds), and frees
// the queue's storage. The queue stays usable.
void discardEvents();

// The number of queued events.
size_t queuedEventCount();

// The number of events posted since the process started (the serial of the newest one).
uint64_t postedEventCount();

}  // namespace orvo
