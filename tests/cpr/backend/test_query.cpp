// Timer queries over the shared timestamp pool.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gpufixture.h"
#include "cpr/query.h"
#include "cpr/render.h"
#include "vulkan/vkcontext.h"

// Runs cpr::Query on a real device: begin and end, the render query stack, reading results, misuse
// reports, moving and destroying, and the tick conversion. The device tests draw their timestamp
// pairs from the one heap in the shared context, so a pair still held by one test would change
// what the next can allocate. For that reason the fixture finishes the GPU twice before each test.
// A query takes a pair when it begins, and the pair returns only after the GPU is done with it.
class Queries : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    cpr::Render::finish(0);
    cpr::Render::finish(0);  // pairs of earlier tests are back in the pool
  }
};

TEST_F(Queries, AtMost31PairsAreOpenAtOnce) {
  std::vector<std::unique_ptr<cpr::Query>> queries;
  // Creating all 32 succeeds because create takes no pair. The limit shows at begin: 31 open pairs
  // use 62 heap entries, the number the destroy test below allocates in one piece.
  for (int i = 0; i < 32; ++i) {
    queries.push_back(std::make_unique<cpr::Query>());
    ASSERT_TRUE(queries.back()->create());
  }
  for (int i = 0; i < 31; ++i) EXPECT_TRUE(queries[i]->begin()) << i;
  EXPECT_FALSE(queries[31]->begin());
  EXPECT_EQ(callback.ids(), std::vector<cpr::ErrorId>{cpr::ERROR_QUERY_BEGIN_FAILED});
  EXPECT_EQ(callback.reports[0].message, "query delegate failed to begin");
  EXPECT_EQ(callback.reports[0].function, "cpr::Query::begin");
  for (int i = 30; i >= 0; --i) EXPECT_TRUE(queries[i]->end());
  // A query whose begin failed cannot end.
  EXPECT_FALSE(queries[31]->end());
  EXPECT_EQ(callback.reports.back().id, cpr::ERROR_QUERY_END_FAILED);
  EXPECT_EQ(callback.reports.back().message, "query delegate failed to end");
  EXPECT_FALSE(queries[31]->isPending());
}

TEST_F(Queries, ResultIsReadyCommitsUnsubmittedWorkAndMeasuresTime) {
  cpr::Query query;
  ASSERT_TRUE(query.create());
  EXPECT_TRUE(query.resultIsReady()) << "not pending";
  cpr::Render::pushQuery(&query);
  EXPECT_EQ(cpr::Render::getQuery(), &query);
  // Some GPU work between the timestamps: fill 64 MiB.
  cpr::AllocationRef target = cpr::vk::context().allocator.allocateBuffer(
      64ull << 20, cpr::HEAP_DEFAULT, cpr::RESOURCE_STATE_COPY_DEST, 0, false);
  ASSERT_TRUE(target);
  vkCmdFillBuffer(cpr::vk::commandBuffer(), target->buffer, 0, VK_WHOLE_SIZE, 0x12345678);
  cpr::Render::popQuery();
  EXPECT_EQ(cpr::Render::getQuery(), nullptr);
  // Read before resultIsReady, because that call submits the recorded work and moves the next
  // fence value on by one. The old value is therefore the one to wait for.
  uint64_t next = cpr::Render::nextFenceValue();
  EXPECT_FALSE(query.resultIsReady()) << "the first call submits";
  EXPECT_EQ(cpr::Render::nextFenceValue(), next + 1);
  cpr::Render::waitForFenceValue(next);
  EXPECT_TRUE(query.resultIsReady());
  uint64_t microseconds = query.getResult();
  EXPECT_GT(microseconds, 0u);
  EXPECT_FALSE(query.isPending());
  EXPECT_EQ(query.getResult(), microseconds) << "not pending: the last result, without the GPU";
}

// Read before it is ready, a result is waited for: the read-back buffer holds no stamps yet.
TEST_F(Queries, AResultReadBeforeItIsReadyWaitsForTheGpu) {
  cpr::Query query;
  ASSERT_TRUE(query.create());
  cpr::AllocationRef target = cpr::vk::context().allocator.allocateBuffer(
      64ull << 20, cpr::HEAP_DEFAULT, cpr::RESOURCE_STATE_COPY_DEST, 0, false);
  ASSERT_TRUE(target);
  for (int use = 0; use < 2; ++use) {
    ASSERT_TRUE(query.begin());
    vkCmdFillBuffer(cpr::vk::commandBuffer(), target->buffer, 0, VK_WHOLE_SIZE, 0x12345678);
    ASSERT_TRUE(query.end());
    uint64_t next = cpr::Render::nextFenceValue();
    EXPECT_GT(query.getResult(), 0u) << use;
    // The fence value read before getResult must be complete afterwards, which shows that
    // getResult both submitted the commands and waited. The second round checks that a query that
    // was already read waits again.
    EXPECT_GE(cpr::Render::completedFenceValue(), next) << use;
    EXPECT_FALSE(query.isPending());
  }
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(Queries, MisuseIsReported) {
  cpr::Query query;
  EXPECT_FALSE(query.begin());
  EXPECT_FALSE(query.end());
  EXPECT_FALSE(query.resultIsReady());
  EXPECT_FALSE(query.valid(true));
  EXPECT_FALSE(query.create(1));
  // begin, end and resultIsReady each report an uninitialized query. valid(true) has its own
  // error, and the refused type comes last.
  EXPECT_EQ(callback.ids(), (std::vector<cpr::ErrorId>{cpr::ERROR_QUERY_UNINITIALIZED, cpr::ERROR_QUERY_UNINITIALIZED,
                                                       cpr::ERROR_QUERY_UNINITIALIZED, cpr::ERROR_QUERY_NOT_CREATED,
                                                       cpr::ERROR_QUERY_INVALID_TYPE}));
  EXPECT_EQ(callback.reports[3].message, "query object has not been successfuly created");
  EXPECT_EQ(callback.reports[4].message, "invalid query type");
}

TEST_F(Queries, DestroyingAQueryOnTheStackEndsItAndFreesItsPair) {
  auto query = std::make_unique<cpr::Query>();
  ASSERT_TRUE(query->create());
  cpr::Render::pushQuery(query.get());
  cpr::Query moved(std::move(*query));  // the stack entry of the source is ended first
  EXPECT_EQ(cpr::Render::getQuery(), nullptr);
  EXPECT_TRUE(moved.valid());
  EXPECT_FALSE(query->valid());
  query.reset();
  ASSERT_TRUE(moved.begin());
  moved.destroy();  // begun, never ended: its pair returns to the pool after the GPU
  cpr::Render::finish(0);
  cpr::Render::finish(0);
  // A run of 62 entries starting at 0 exists only if no pair is still held. It is given back below
  // so that later tests can begin queries.
  int32_t free = cpr::vk::context().queryHeap.allocate(62);
  EXPECT_EQ(free, 0) << "every usable entry is free again";
  cpr::vk::context().queryHeap.free(free, 62);
}

TEST(QueryMath, TicksToMicroseconds) {
  // 1000 ticks at 10,000,000 per second are 0.0001 s, or 100 microseconds.
  EXPECT_EQ(cpr::VulkanQuery::ticksToMicroseconds(1000, 10000000), 100u);
  EXPECT_EQ(cpr::VulkanQuery::ticksToMicroseconds(1500000000, 1000000000), 1500000u);
  // A frequency of zero gives 0 instead of a division by zero.
  EXPECT_EQ(cpr::VulkanQuery::ticksToMicroseconds(5, 0), 0u);
}
