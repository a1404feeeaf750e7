/*
 * Checks the shared event queue and the dispatcher that empties it. Events enter through postEvent
 * and leave oldest first, either one at a time through takeEvent or through dispatchEvents, which
 * offers each to the scene and then to the windows. Numbered events log their own destruction and
 * recorders log what they hear, so order and lifetime can be compared as plain lists. The queue
 * outlives a single test, so the fixture empties it before and after each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventdispatch.h"
#include "core/eventqueue.h"

using namespace orvo;

namespace {

// The destructor writes to the destroyed list, so that list must outlive the event; tests declare
// it before whatever may hold the event. A null list means the end goes unrecorded.
struct NumberedEvent : Event {
  NumberedEvent(int p_id, std::vector<int>* p_destroyed = nullptr) : id(p_id), destroyed(p_destroyed) {}
  ~NumberedEvent() override {
    if (destroyed) destroyed->push_back(id);
  }
  int id;
  std::vector<int>* destroyed;
};

// Carries no id, so it takes the branch of Recorder where the cast fails.
struct OtherEvent : Event {};

// Records what it hears as "<name>:<id>"; optionally posts more events while hearing one.
struct Recorder : EventReceiver {
  Recorder(std::string p_name, std::vector<std::string>* p_log) : name(std::move(p_name)), log(p_log) {}
  void handleEvent(Event& p_event) override {
    auto* numbered = dynamic_cast<NumberedEvent*>(&p_event);
    if (!numbered) {
      log->push_back(name + ":other");
      return;
    }
    log->push_back(name + ":" + std::to_string(numbered->id));
    if (numbered->id == postOnId) {
      // Posts from inside a delivery. An id that listed itself here would be posted again at each
      // hearing, and the dispatch, which runs until the queue is empty, would not end.
      for (int id : idsToPost) postEvent(makeReference<NumberedEvent>(id));
    }
    // The count lives in the event itself, so a handle made from a plain pointer shares it with
    // the dispatcher's handle and keeps the event alive afterwards.
    if (keep) kept.push_back(SmartReference<Event>(&p_event));
  }
  std::string name;
  std::vector<std::string>* log;
  int postOnId = -1;
  std::vector<int> idsToPost;
  bool keep = false;
  std::vector<SmartReference<Event>> kept;
};

class EventQueueTest : public testing::Test {
 protected:
  void SetUp() override { discardEvents(); }
  void TearDown() override { discardEvents(); }
};

// Empties the queue, stopping at the first empty handle. The cast is unchecked, so only numbered
// events may be queued.
std::vector<int> takeAllIds() {
  std::vector<int> ids;
  while (SmartReference<Event> event = takeEvent()) ids.push_back(static_cast<NumberedEvent*>(event.get())->id);
  return ids;
}

}  // namespace

TEST_F(EventQueueTest, DispatchDeliversInPostingOrderToSceneThenWindows) {
  std::vector<std::string> log;
  Recorder scene("scene", &log), window1("w1", &log), window2("w2", &log);
  for (int id = 0; id < 3; ++id) postEvent(makeReference<NumberedEvent>(id));
  postEvent(makeReference<OtherEvent>());
  EventReceiver* windows[] = {&window1, &window2};
  dispatchEvents(&scene, windows);
  std::vector<std::string> expected = {"scene:0", "w1:0", "w2:0", "scene:1", "w1:1", "w2:1",
                                       "scene:2", "w1:2", "w2:2", "scene:other", "w1:other", "w2:other"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(queuedEventCount(), 0u);
}

TEST_F(EventQueueTest, EventsPostedDuringDeliveryFollowTheQueuedOnesInTheSameDispatch) {
  std::vector<std::string> log;
  Recorder scene("scene", &log);
  // While 0 is heard, 1 and 2 are still waiting, so the queue becomes 1, 2, 3, 4. The window adds
  // 5 on hearing 3, behind 4.
  scene.postOnId = 0;
  scene.idsToPost = {3, 4};
  for (int id = 0; id < 3; ++id) postEvent(makeReference<NumberedEvent>(id));
  // The window posts again while hearing an event the scene posted during delivery.
  Recorder window("w", &log);
  window.postOnId = 3;
  window.idsToPost = {5};
  EventReceiver* windows[] = {&window};
  dispatchEvents(&scene, windows);
  std::vector<std::string> expected = {"scene:0", "w:0", "scene:1", "w:1", "scene:2", "w:2",
                                       "scene:3", "w:3", "scene:4", "w:4", "scene:5", "w:5"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(queuedEventCount(), 0u);
}

TEST_F(EventQueueTest, DispatchReleasesEventsNobodyKept) {
  std::vector<int> destroyed;
  std::vector<std::string> log;
  Recorder keeper("keeper", &log);
  keeper.keep = true;
  Recorder scene("scene", &log);
  postEvent(makeReference<NumberedEvent>(1, &destroyed));
  dispatchEvents(&scene, {});
  EXPECT_EQ(destroyed, std::vector<int>({1})) << "destroyed when the dispatcher let go";

  postEvent(makeReference<NumberedEvent>(2, &destroyed));
  EventReceiver* windows[] = {&keeper};
  // A null scene is passed over and the windows still hear the event.
  dispatchEvents(nullptr, windows);
  EXPECT_EQ(destroyed, std::vector<int>({1}));
  ASSERT_EQ(keeper.kept.size(), 1u);
  EXPECT_EQ(keeper.kept[0]->refCount(), 1);
  keeper.kept.clear();
  EXPECT_EQ(destroyed, std::vector<int>({1, 2}));
}

TEST_F(EventQueueTest, PostingMovesTheReferenceIntoTheQueue) {
  SmartReference<NumberedEvent> derived = makeReference<NumberedEvent>(7);
  NumberedEvent* raw = derived.get();
  postEvent(std::move(derived));
  // The move must empty the handle even though it converts from the derived type to Event; a copy
  // would leave a count of 2.
  EXPECT_TRUE(derived.isNull());
  EXPECT_EQ(raw->refCount(), 1);

  SmartReference<Event> base(new NumberedEvent(8));
  postEvent(std::move(base));
  EXPECT_TRUE(base.isNull());

  postEvent(SmartReference<Event>());  // nothing to post
  EXPECT_EQ(queuedEventCount(), 2u);
  SmartReference<Event> taken = takeEvent();
  EXPECT_EQ(taken.get(), raw);
  EXPECT_EQ(raw->refCount(), 1) << "the queue's reference moved out to the taker";
}

TEST_F(EventQueueTest, TakeOnAnEmptyQueueGivesAnEmptyHandle) {
  EXPECT_TRUE(takeEvent().isNull());
  postEvent(makeReference<NumberedEvent>(1));
  EXPECT_FALSE(takeEvent().isNull());
  EXPECT_TRUE(takeEvent().isNull());
}

TEST_F(EventQueueTest, DiscardReleasesEveryEventNewestFirstAndTheQueueStaysUsable) {
  std::vector<int> destroyed;
  std::vector<SmartReference<NumberedEvent>> kept;
  for (int id = 0; id < 10; ++id) {
    SmartReference<NumberedEvent> event = makeReference<NumberedEvent>(id, &destroyed);
    // Copied before the move below, which empties event. Even ids thus have two handles and
    // survive the discard; odd ids have only the queue's and are destroyed, from 9 down to 1.
    if (id % 2 == 0) kept.push_back(event);  // these have a second handle
    postEvent(std::move(event));
  }
  EXPECT_EQ(kept[0]->refCount(), 2);
  discardEvents();
  EXPECT_EQ(queuedEventCount(), 0u);
  EXPECT_TRUE(takeEvent().isNull());
  EXPECT_EQ(destroyed, std::vector<int>({9, 7, 5, 3, 1}));
  for (auto& event : kept) EXPECT_EQ(event->refCount(), 1);

  // kept holds ids 0, 2, 4, 6, 8, so index 2 is event 4.
  postEvent(std::move(kept[2]));
  postEvent(makeReference<NumberedEvent>(20));
  EXPECT_EQ(takeAllIds(), std::vector<int>({4, 20}));
}

TEST_F(EventQueueTest, InterleavedPostsAndTakesKeepPostingOrderAcrossGrowth) {
  // Posts run ahead of takes so that the ring wraps around and grows while wrapped.
  struct Pattern {
    int postsPerRound;
    int takesPerRound;
    int rounds;
  };
  // The first pattern never has more than one event queued. The second leaves one more each round,
  // 60 after 60 rounds, and the last piles up quickly: 5 rounds of 17 - 1 leave 80.
  for (Pattern p : {Pattern{1, 1, 50}, Pattern{3, 2, 60}, Pattern{9, 8, 40}, Pattern{17, 1, 5}}) {
    discardEvents();
    int nextPost = 0, nextTake = 0;
    for (int round = 0; round < p.rounds; ++round) {
      for (int i = 0; i < p.postsPerRound; ++i) postEvent(makeReference<NumberedEvent>(nextPost++));
      for (int i = 0; i < p.takesPerRound; ++i) {
        SmartReference<Event> event = takeEvent();
        ASSERT_TRUE(event);
        ASSERT_EQ(static_cast<NumberedEvent*>(event.get())->id, nextTake++);
      }
      ASSERT_EQ(queuedEventCount(), static_cast<size_t>(nextPost - nextTake));
    }
    // Whatever the rounds left behind must carry on from nextTake without a gap, up to the last id
    // posted.
    std::vector<int> rest = takeAllIds();
    for (int id : rest) ASSERT_EQ(id, nextTake++);
    EXPECT_EQ(nextTake, nextPost);
  }
}
