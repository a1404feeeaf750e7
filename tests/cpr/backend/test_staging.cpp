// Constant staging: the ring of host-visible buffers, and video-memory mode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpufixture.h"
#include "cpr/render.h"
#include "vulkan/vkcontext.h"

// The staging object belongs to the fixture, but the upload mode is a flag on the shared Vulkan
// context, so each test sets the mode before its first stage and the fixture puts the old value
// back.
class ConstantStaging : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    cpr::Render::finish(0);
    savedMode = ctx.uploadStaging;
  }
  void TearDown() override {
    // The order matters: the GPU must be done with the buffers before clear() drops them, and the
    // base fixture is torn down last.
    cpr::Render::finish(0);
    ctx.uploadStaging = savedMode;
    staging.clear();
    GpuTest::TearDown();
  }
  cpr::VulkanContext& ctx = cpr::vk::context();
  cpr::VulkanConstantStaging staging;
  bool savedMode = false;
};

TEST_F(ConstantStaging, StagesAre256BytesApartAndMoveOnWhenFull) {
  ctx.uploadStaging = false;
  std::vector<uint8_t> bytes(100, 0x5A);
  auto first = staging.stage(bytes.data(), 100);
  auto second = staging.stage(bytes.data(), 100);
  ASSERT_TRUE(first.buffer);
  EXPECT_EQ(first.buffer, second.buffer);
  // Each stage starts on a 256-byte boundary, so 100 bytes use up a whole 256-byte step.
  EXPECT_EQ(second.offset - first.offset, 256u);
  EXPECT_EQ(std::memcmp(staging.current()->mapped + second.offset, bytes.data(), 100), 0);

  // Fill the rest: the stage that would pass 512 KiB starts a new buffer at offset 0 (the
  // first one is still read by the unsubmitted command buffer).
  std::vector<uint8_t> large(0x10000, 1);
  // The two small stages already occupy the start of the 512 KiB buffer, so only seven of the
  // eight possible 64 KiB blocks still fit and the next one has to move on.
  while (staging.current()->offset + large.size() <= cpr::VulkanConstantStaging::kBufferSize)
    EXPECT_EQ(staging.stage(large.data(), static_cast<uint32_t>(large.size())).buffer, first.buffer);
  auto moved = staging.stage(large.data(), static_cast<uint32_t>(large.size()));
  ASSERT_TRUE(moved.buffer);
  EXPECT_NE(moved.buffer, first.buffer);
  EXPECT_EQ(moved.offset, 0u);
  EXPECT_EQ(staging.bufferCount(), 2u);

  // Too much for one stage is refused.
  std::vector<uint8_t> huge(cpr::VulkanConstantStaging::kBufferSize + 1);
  EXPECT_FALSE(staging.stage(huge.data(), static_cast<uint32_t>(huge.size())).buffer);
  EXPECT_EQ(callback.ids(), std::vector<cpr::ErrorId>{cpr::ERROR_STAGING_TOO_LARGE});
}

TEST_F(ConstantStaging, BuffersAreReusedOnlyAfterTheFence) {
  ctx.uploadStaging = false;
  // 256 KiB is half a buffer: two stages fill one exactly and the third opens another.
  std::vector<uint8_t> large(0x40000, 2);
  auto a = staging.stage(large.data(), static_cast<uint32_t>(large.size()));
  staging.stage(large.data(), static_cast<uint32_t>(large.size()));
  auto b = staging.stage(large.data(), static_cast<uint32_t>(large.size()));  // second buffer
  EXPECT_NE(a.buffer, b.buffer);
  cpr::Render::finish(0);
  // This stage takes the free second half of the second buffer, so the one after it needs a new
  // buffer and shows whether the first is reused.
  staging.stage(large.data(), static_cast<uint32_t>(large.size()));
  auto c = staging.stage(large.data(), static_cast<uint32_t>(large.size()));
  EXPECT_EQ(c.buffer, a.buffer) << "the first buffer is free again once the fence passed";
  EXPECT_EQ(staging.bufferCount(), 2u);
}

TEST_F(ConstantStaging, VideoMemoryModeCopiesEachBufferOncePerCommandList) {
  ctx.uploadStaging = true;
  float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  uint64_t copies = staging.copiesRecorded();
  auto a = staging.stage(values, sizeof(values));
  staging.stage(values, sizeof(values));
  // Both stages land in one buffer, and the copy recorded for the first also serves the second.
  EXPECT_EQ(staging.copiesRecorded(), copies + 1);
  ASSERT_TRUE(a.buffer);
  const cpr::VulkanConstantStaging::StagingBuffer* used = staging.current();
  EXPECT_EQ(a.buffer, used->video->buffer) << "shaders read the device-local twin";
  values[0] = 9.0f;
  auto c = staging.stage(values, sizeof(values));  // written after the copy was recorded
  uint64_t value = cpr::Render::finish(0);
  // The copy ran when the command buffer ran, so the twin holds every constant of it.
  if (used->video->mapped) {
    float seen[4];
    std::memcpy(seen, used->video->mapped + a.offset, sizeof(seen));
    // The first stage keeps 1.0 although values[0] changed later, because stage() took the bytes
    // when it was called.
    EXPECT_EQ(seen[0], 1.0f);
    std::memcpy(seen, used->video->mapped + c.offset, sizeof(seen));
    EXPECT_EQ(seen[0], 9.0f);
  }
  // Passing the value from finish() closes the finished command list's use of the buffer, so the
  // next stage records a second copy.
  staging.retire(value);
  auto d = staging.stage(values, sizeof(values));
  EXPECT_EQ(staging.copiesRecorded(), copies + 2) << "a new command list gets its own copy";
  EXPECT_EQ(d.offset, 0u) << "and starts on a fresh buffer";
}
