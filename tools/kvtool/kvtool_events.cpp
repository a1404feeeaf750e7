// kvtool events --post N --post-during-dispatch M: posts N events numbered 0..N-1, then
// dispatches; while the first event is delivered M more (N..N+M-1) are posted. Prints
// "deliver <number>" for each delivery in order, and fails when the order is not 0..N+M-1.
#include "kvtool.h"

#include <cstdio>

#include "core/eventdispatch.h"
#include "core/eventqueue.h"

namespace {

struct NumberedEvent : orvo::Event {
  explicit NumberedEvent(long long p_number) : number(p_number) {}
  long long number;
};

// Checks the order while printing. expected is both the next number due and the count of
// deliveries so far; inOrder, once false, stays false.
struct PrintingScene : orvo::EventReceiver {
  void handleEvent(orvo::Event& p_event) override {
    auto* event = dynamic_cast<NumberedEvent*>(&p_event);
    // Events of other types are neither printed nor counted.
    if (!event) return;
    std::printf("deliver %lld\n", event->number);
    if (event->number != expected) inOrder = false;
    ++expected;
    // Number 0 is posted once, so the extra batch goes out once, while dispatch is under way. With
    // posted 3 and postDuringDispatch 2 it adds numbers 3 and 4.
    if (event->number == 0) {
      for (long long i = 0; i < postDuringDispatch; ++i) {
        orvo::postEvent(orvo::makeReference<NumberedEvent>(posted + i));
      }
    }
  }
  long long posted = 0;
  long long postDuringDispatch = 0;
  long long expected = 0;
  bool inOrder = true;
};

constexpr long long kMaxEvents = 10000000;

// Reports its own failure, so callers just return 1.
bool readCount(const kvtool::Args& p_args, const char* p_name, long long& r_value) {
  std::string text;
  if (!kvtool::option(p_args, p_name, text)) {
    kvtool::fail(std::string("events: missing ") + p_name);
    return false;
  }
  if (!kvtool::parseInt(text, r_value) || r_value < 0 || r_value > kMaxEvents) {
    kvtool::fail(std::string("events: ") + p_name + " must be a whole number from 0 to " +
                 std::to_string(kMaxEvents) + ", not '" + text + "'");
    return false;
  }
  return true;
}

int runEvents(const kvtool::Args& p_args) {
  // Steps by two because arguments come as name and value pairs; names sit at even indexes.
  for (size_t i = 0; i < p_args.size(); i += 2) {
    if (p_args[i] != "--post" && p_args[i] != "--post-during-dispatch") {
      return kvtool::fail("events: unknown option '" + p_args[i] + "'");
    }
  }
  PrintingScene scene;
  if (!readCount(p_args, "--post", scene.posted)) return 1;
  std::string text;
  if (kvtool::option(p_args, "--post-during-dispatch", text) &&
      !readCount(p_args, "--post-during-dispatch", scene.postDuringDispatch)) {
    return 1;
  }
  // The extra events are triggered by delivery of number 0, which would not exist.
  if (scene.postDuringDispatch > 0 && scene.posted == 0) {
    return kvtool::fail("events: --post-during-dispatch needs at least one event from --post");
  }

  for (long long i = 0; i < scene.posted; ++i) orvo::postEvent(orvo::makeReference<NumberedEvent>(i));
  orvo::dispatchEvents(&scene, {});
  std::fflush(stdout);

  long long total = scene.posted + scene.postDuringDispatch;
  // Three separate conditions: order kept, count reached, queue empty. For 3 and 2, expected must
  // end at 5; order alone would not show events missing at the end.
  if (!scene.inOrder || scene.expected != total || orvo::queuedEventCount() != 0) {
    return kvtool::fail("events: delivered " + std::to_string(scene.expected) + " of " + std::to_string(total) +
                        (scene.inOrder ? " events" : " events, out of posting order"));
  }
  return 0;
}

KVTOOL_AREA("events", "kvtool events --post N [--post-during-dispatch M]", runEvents);

}  // namespace
