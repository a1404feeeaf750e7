/*
 * Checks who owns what, and for how long, in the counted object handle, the callable wrapper and
 * the buffer that moves between inline and heap storage. The handle tests watch destruction
 * through integers that belong to the test: destructors raise them, and the test compares them
 * after each step. Those integers are declared before the handles, so they are still alive when
 * the last handle goes out of scope. The wrapper tests use a shared pointer's use count in a
 * similar way, to see when a captured copy comes and goes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/autobuffer.h"
#include "core/function.h"
#include "core/smartreference.h"

using namespace orvo;

namespace {

struct Tracked : SmartReferenceObject {
  explicit Tracked(int* p_deaths) : deaths(p_deaths) {}
  ~Tracked() override { ++*deaths; }
  int* deaths;
};

// Has a counter of its own besides the inherited one, so a destructor call that stopped at the
// base would leave derivedDeaths at 0.
struct Derived : Tracked {
  Derived(int* p_deaths, int* p_derivedDeaths) : Tracked(p_deaths), derivedDeaths(p_derivedDeaths) {}
  ~Derived() override { ++*derivedDeaths; }
  int* derivedDeaths;
};

}  // namespace

TEST(SmartReference, ReleaseDestroysOnceAndNullsTheHandle) {
  int deaths = 0;
  SmartReference<Tracked> empty;
  empty.release();  // nothing to do
  SmartReference<Tracked> a(new Tracked(&deaths));
  SmartReference<Tracked> b = a;
  EXPECT_EQ(a->refCount(), 2);
  // Two handles share the object, so this takes the count from 2 to 1 and destroys nothing. The
  // release of b then ends it, and a further release finds a null handle and must not count down
  // again.
  a.release();
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(deaths, 0);
  b.release();
  EXPECT_EQ(deaths, 1);
  b.release();
  EXPECT_EQ(deaths, 1);
}

TEST(SmartReference, DestroysThroughTheMostDerivedDestructor) {
  int deaths = 0, derivedDeaths = 0;
  { SmartReference<Tracked> a(new Derived(&deaths, &derivedDeaths)); }
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(derivedDeaths, 1);
}

TEST(SmartReference, AssigningTheSameObjectKeepsTheCount) {
  int deaths = 0;
  SmartReference<Tracked> a(new Tracked(&deaths));
  SmartReference<Tracked> b = a;
  // self is another name for a, so the next line is a true self-assignment, while a = b assigns a
  // different handle to the same object. Neither may let the count reach 0 on the way.
  const auto& self = a;
  a = self;
  a = b;
  EXPECT_EQ(a->refCount(), 2);
  EXPECT_EQ(deaths, 0);
}

TEST(SmartReference, MoveAssignLeavesSourceNullAndDropsOldTarget) {
  int deathsA = 0, deathsB = 0;
  SmartReference<Tracked> a(new Tracked(&deathsA));
  SmartReference<Tracked> b(new Tracked(&deathsB));
  // Taken before the move, because a is null afterwards and could no longer name the object.
  Tracked* moved = a.get();
  b.moveAssign(a);
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(b.get(), moved);
  // The reference changes hands, so the count stays at 1 instead of rising for b. The former
  // target of b had no other owner and dies during the call.
  EXPECT_EQ(moved->refCount(), 1);
  EXPECT_EQ(deathsB, 1);
  EXPECT_EQ(deathsA, 0);
}

TEST(SmartReference, ReassignmentKeepsObjectsReachableOnlyThroughTheOldOne) {
  // The new object is owned only by the old one; assigning must not free it first.
  struct Holder : SmartReferenceObject {
    SmartReference<SmartReferenceObject> child;
  };
  SmartReference<SmartReferenceObject> h(new Holder());
  SmartReferenceObject* child = new Holder();
  static_cast<Holder*>(h.get())->child = child;
  // The new object must gain its reference before the old one loses its own: the count goes from 1
  // to 2, then back to 1 as the old Holder dies with its child member. In the reverse order it
  // would fall to 0 and h would receive a dangling pointer.
  h = child;
  EXPECT_EQ(h.get(), child);
  EXPECT_EQ(child->refCount(), 1);
}

TEST(SmartReference, ReleaseReferenceRangeNullsEverySlot) {
  int deaths = 0;
  std::vector<SmartReference<Tracked>> v;
  // The vector may reallocate while it grows, moving or copying handles; a total of four deaths at
  // the end shows that this neither lost nor doubled a reference.
  for (int i = 0; i < 4; ++i) v.emplace_back(new Tracked(&deaths));
  releaseReferenceRange(v.data(), v.data() + v.size());
  EXPECT_EQ(deaths, 4);
  for (auto& r : v) EXPECT_TRUE(r.isNull());
}

TEST(Function, CopiesAreIndependent) {
  int calls = 0;
  auto counter = std::make_shared<int>(0);
  Function<int()> f = [counter, &calls] {
    ++calls;
    return ++*counter;
  };
  Function<int()>* g = new Function<int()>(f);
  // One owner is the local counter, one the copy captured in f and one the copy in g. Deleting g
  // gives back exactly one.
  EXPECT_EQ(counter.use_count(), 3);
  delete g;
  EXPECT_EQ(counter.use_count(), 2);
  EXPECT_EQ(f(), 1);
  Function<int()> h;
  h = f;
  f = nullptr;
  // h still works after f is emptied, because it holds its own copy of the lambda. The result is
  // 2, not 1, since both copies point to the same shared integer.
  EXPECT_EQ(h(), 2);
  EXPECT_EQ(calls, 2);
}

// Calling an empty wrapper is allowed and gives the zero value of the return type: 0 for int, null
// for a pointer.
TEST(Function, EmptyInvokesNothingAndYieldsZero) {
  Function<int(int)> f;
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(f(5), 0);
  Function<void()> v;
  v();
  Function<const char*()> p;
  EXPECT_EQ(p(), nullptr);
}

TEST(Function, PlainCallbackGetsSenderAndUserDataThenCallableRuns) {
  struct Seen {
    void* sender = nullptr;
    void* userData = nullptr;
    int order = 0;
  } seen;
  int sequence = 0, callableOrder = 0;
  Function<void()> f(
      [](void* p_sender, void* p_userData) {
        auto* s = static_cast<Seen*>(p_userData);
        s->sender = p_sender;
        s->userData = p_userData;
      },
      &seen);
  // Assigning a callable does not displace the plain callback given to the constructor; the single
  // invoke below reaches both.
  f = [&] { callableOrder = ++sequence; };
  int sender = 7;
  f.invokeWithSender(&sender);
  EXPECT_EQ(seen.sender, &sender);
  EXPECT_EQ(seen.userData, &seen);
  EXPECT_EQ(callableOrder, 1);
}

TEST(AutoBuffer, MovesToHeapAndBackKeepingElements) {
  AutoBuffer<16, int> buffer;
  EXPECT_EQ(buffer.capacity(), 0u);
  ASSERT_TRUE(buffer.resize(16, false));
  EXPECT_FALSE(buffer.onHeap());
  for (int i = 0; i < 16; ++i) buffer[i] = i * 3;
  // Sixteen elements fit inline, so the seventeenth forces the move to the heap. Passing true
  // carries the old elements over, and the capacity is the size asked for, without rounding up.
  ASSERT_TRUE(buffer.resize(17, true));
  EXPECT_TRUE(buffer.onHeap());
  EXPECT_EQ(buffer.capacity(), 17u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buffer[i], i * 3);
  // Shrinking to 3 returns to inline storage and keeps the first three elements: 0, 3 and 6.
  ASSERT_TRUE(buffer.resize(3, true));
  EXPECT_FALSE(buffer.onHeap());
  EXPECT_EQ(buffer.capacity(), 3u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[2], 6);
  buffer.clear();
  EXPECT_EQ(buffer.capacity(), 0u);
}
