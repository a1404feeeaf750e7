#include "core/eventqueue.h"

#include <vector>

namespace orvo {

namespace {

// A ring of handles whose capacity is 0 or a power of two; the oldest event is at `head`.
struct EventQueue {
  std::vector<SmartReference<Event>> slots;
  size_t head = 0;
  size_t count = 0;

  ~EventQueue() { discard(); }

  size_t slotOf(size_t p_index) const { return (head + p_index) & (slots.size() - 1); }

  void grow() {
    size_t capacity = slots.empty() ? 8 : slots.size() * 2;
    std::vector<SmartReference<Event>> larger(capacity);
    for (size_t i = 0; i < count; ++i) larger[i] = std::move(slots[slotOf(i)]);
    slots.swap(larger);
    head = 0;
  }

  void discard() {
    // Detach the storage first: an event's destructor may post, and its event then lands in
    // the fresh queue instead of one being torn down.
    std::vector<SmartReference<Event>> old;
    old.swap(slots);
    size_t oldHead = head, oldCount = count;
    head = 0;
    count = 0;
    for (size_t i = oldCount; i-- > 0;) old[(oldHead + i) & (old.size() - 1)].release();
  }
};

EventQueue& queue() {
  static EventQueue s_queue;
  return s_queue;
}

uint64_t g_posted = 0;

}  // namespace

void postEvent(SmartReference<Event>&& p_event) {
  if (!p_event) return;
  p_event->serial = ++g_posted;
  EventQueue& q = queue();
  if (q.count == q.slots.size()) q.grow();
  q.slots[q.slotOf(q.count)] = std::move(p_event);
  ++q.count;
}

SmartReference<Event> takeEvent() {
  EventQueue& q = queue();
  if (q.count == 0) return SmartReference<Event>();
  SmartReference<Event> event = std::move(q.slots[q.head]);
  --q.count;
  q.head = q.count == 0 ? 0 : (q.head + 1) & (q.slots.size() - 1);
  return event;
}

void discardEvents() { queue().discard(); }

size_t queuedEventCount() { return queue().count; }

uint64_t postedEventCount() { return g_posted; }

}  // namespace orvo
