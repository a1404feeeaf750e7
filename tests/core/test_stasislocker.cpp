// The state stasis locker across one simulated revert.
#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "core/stasislocker.h"

using namespace orvo;

namespace {

// Counts live payloads so the test sees which ones close destroys.
struct Tracked : StasisLocker::Storage {
  explicit Tracked(int* p_live) : live(p_live) { ++*live; }
  ~Tracked() override { --*live; }
  int* live;
};

}  // namespace

// Follows payloads through one open and close. The locker is reached through static calls, so its
// state is shared by the whole process, and storing or retrieving outside an open period fails.
TEST(StasisLocker, StoreRetrieveAndClose) {
  int live = 0;
  EXPECT_FALSE(StasisLocker::isActive());
  EXPECT_FALSE(StasisLocker::store(new StasisLocker::StoragePayload<uint32_t>(1), 1)) << "no locker, no store";
  EXPECT_TRUE(StasisLocker::retrieve(1, false).isNull());
  StasisLocker::open();
  ASSERT_TRUE(StasisLocker::isActive());
  EXPECT_FALSE(StasisLocker::store(nullptr, 5));
  EXPECT_TRUE(StasisLocker::store(new Tracked(&live), 10));
  EXPECT_TRUE(StasisLocker::store(new Tracked(&live), 20));
  EXPECT_TRUE(StasisLocker::store(new StasisLocker::StoragePayload<uint64_t>(77), 30));
  EXPECT_EQ(2, live);

  SmartReference<StasisLocker::Storage> kept = StasisLocker::retrieve(10, false);
  ASSERT_FALSE(kept.isNull());
  // The right side removes the record but returns the same object. From here kept is the sole
  // owner of that payload, so the locker can no longer destroy it.
  EXPECT_EQ(kept.get(), StasisLocker::retrieve(10, true).get()) << "retrieving without remove keeps the record";
  EXPECT_TRUE(StasisLocker::retrieve(10, true).isNull());
  auto value = StasisLocker::retrieve(30, false);
  // Retrieve returns the base type. The cast is valid because key 30 was stored with a uint64_t
  // payload; the locker is not asked to check the type.
  EXPECT_EQ(77u, static_cast<StasisLocker::StoragePayload<uint64_t>*>(value.get())->value);

  StasisLocker::close();
  EXPECT_FALSE(StasisLocker::isActive());
  // Of the two tracked payloads, the one under key 20 was owned by the locker alone and dies here;
  // the one from key 10 lives on until kept is cleared.
  EXPECT_EQ(1, live) << "the payload still held survives close; the one never taken is destroyed";
  kept = nullptr;
  EXPECT_EQ(0, live);
  EXPECT_FALSE(StasisLocker::store(new StasisLocker::StoragePayload<uint32_t>(1), 1));
  EXPECT_TRUE(StasisLocker::retrieve(30, false).isNull());
}

// A second store under a used key fails and also removes the first record, so a later retrieve
// finds nothing instead of one of two candidates.
TEST(StasisLocker, CollisionRemovesBothAndLogsTheNewType) {
  int live = 0;
  StasisLocker::open();
  EXPECT_TRUE(StasisLocker::store(new Tracked(&live), 99));
  EXPECT_FALSE(StasisLocker::store(new StasisLocker::StoragePayload<uint32_t>(5), 99));
  EXPECT_EQ(0, live) << "the first payload is dropped too";
  EXPECT_TRUE(StasisLocker::retrieve(99, false).isNull());
  std::string error = getLastLogError();
  // Finding the text at position 0 means that the message begins with it. The type named
  // afterwards is that of the payload that came second, not the Tracked one already stored.
  EXPECT_EQ(0u, error.find("StasisLocker hash collision (removing all records with this key):\n  ("));
  EXPECT_NE(std::string::npos, error.find("StoragePayload<unsigned int>")) << error;
  EXPECT_NE(std::string::npos, error.find("(key: 99)"));
  // The other test starts by expecting an inactive locker, so this one must not leave it open.
  StasisLocker::close();
}
