// Resource states, GPU memory with deferred release, and the buffer pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

#include "gpufixture.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkvirtualblock.h"

using cprtest::GpuTest;

// Walks one small block through its edge cases: alignment padding, reuse of the padding, a request
// that cannot fit, a free of an unknown offset, and merging in both directions.
TEST(VirtualBlock, FirstFitWithAlignmentAndMergingFrees) {
  cpr::VirtualBlock block(1024);
  uint64_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(block.allocate(100, 1, a));
  ASSERT_TRUE(block.allocate(100, 256, b));
  ASSERT_TRUE(block.allocate(50, 1, c));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 256u);
  EXPECT_EQ(c, 100u) << "first fit uses the gap before the aligned allocation";
  // Free space is now 150 to 256 and 356 to 1024, so the longest run is 668 bytes and a request
  // for the whole block has to fail.
  EXPECT_FALSE(block.allocate(1024, 1, d));
  EXPECT_FALSE(block.free(7)) << "no allocation starts there";
  // The order exercises different merges: c at 100 joins the range a left before it and the gap
  // after it, giving 0 to 256, then b closes the hole between that and 356.
  ASSERT_TRUE(block.free(a));
  ASSERT_TRUE(block.free(c));
  ASSERT_TRUE(block.free(b));
  EXPECT_TRUE(block.empty());
  ASSERT_TRUE(block.allocate(1024, 1, d)) << "freed ranges merge back into one";
}

// The first fit of a plain walk over the free ranges, to hold the block against.
struct FirstFitModel {
  // Both maps go from start offset to size. Ranges in free never touch each other, because release
  // merges neighbours; allocate relies on this to see the longest run at any place.
  std::map<uint64_t, uint64_t> free, used;
  explicit FirstFitModel(uint64_t p_size) { free.emplace(0, p_size); }
  // Takes the lowest range that can hold the request once its start is aligned. Returns false and
  // leaves r_offset untouched when none can.
  bool allocate(uint64_t p_size, uint64_t p_alignment, uint64_t& r_offset) {
    for (auto it = free.begin(); it != free.end(); ++it) {
      const uint64_t start = it->first, end = it->first + it->second;
      // Rounds up with a mask, so the alignment must be a power of two: start 100 with alignment
      // 256 gives 355 & ~255 = 256.
      const uint64_t aligned = (start + p_alignment - 1) & ~(p_alignment - 1);
      if (aligned + p_size > end) continue;
      // The old range must go before its pieces are added: the leading piece has the same key, and
      // emplace does not replace an existing entry. start and end were copied beforehand, so
      // losing the iterator is harmless.
      free.erase(it);
      // The padding skipped for alignment stays free, so a later, less strictly aligned request
      // can land in it.
      if (aligned > start) free.emplace(start, aligned - start);
      if (aligned + p_size < end) free.emplace(aligned + p_size, end - aligned - p_size);
      used.emplace(aligned, p_size);
      r_offset = aligned;
      return true;
    }
    return false;
  }
  // Returns a used range to the free map and joins it with the neighbours it touches. The offset
  // must come from allocate; an unknown one would be inserted by operator[] with size 0.
  void release(uint64_t p_offset) {
    uint64_t start = p_offset, size = used[p_offset];
    used.erase(p_offset);
    auto next = free.lower_bound(start);
    // The range before next is a neighbour if it ends exactly at start. The check against begin()
    // must come first, since std::prev has nothing to step back to there.
    if (next != free.begin() && std::prev(next)->first + std::prev(next)->second == start) {
      start = std::prev(next)->first;
      size += std::prev(next)->second;
      // Erasing from a std::map invalidates just the erased iterator, so next is still usable
      // below.
      free.erase(std::prev(next));
    }
    // Growing downwards leaves start + size unchanged, so this test holds whether or not the
    // earlier merge happened. Releasing 256 to 356 between free ranges 0 to 256 and 356 to 1024
    // gives 0 to 356 first, then 0 to 1024.
    if (next != free.end() && start + size == next->first) {
      size += next->second;
      free.erase(next);
    }
    free.emplace(start, size);
  }
};

// Runs the same random requests through the block and the model and compares every result, so a
// faster search in the block must still return the lowest offset that fits.
TEST(VirtualBlock, LowestFitOverMixedSizesAlignmentsAndFrees) {
  cpr::VirtualBlock block(1 << 20);
  FirstFitModel model(1 << 20);
  // The fixed seed gives the same sequence on each run, so the step number in a failure message is
  // enough to reproduce it.
  std::mt19937 random(7);
  std::vector<uint64_t> live;
  for (int step = 0; step < 20000; ++step) {
    if (!live.empty() && random() % 3 == 0) {
      const size_t pick = random() % live.size();
      ASSERT_TRUE(block.free(live[pick]));
      model.release(live[pick]);
      // Overwrites the picked entry with the last one and shrinks the vector, which removes it
      // without shifting the rest; the order of live offsets does not matter.
      live[pick] = live.back();
      live.pop_back();
      continue;
    }
    // Sizes from 1 byte to 8 KiB, alignments from 1 byte to 256 KiB (past the indexed ones).
    const uint64_t size = 1 + random() % (uint64_t(1) << (random() % 14));
    const uint64_t alignment = uint64_t(1) << (random() % 19);
    uint64_t got = 0, expected = 0;
    const bool fitted = block.allocate(size, alignment, got);
    // The model allocates inside the assertion, which evaluates its argument once, so both sides
    // take the same request. Failures are compared too: the block may not refuse what the model
    // can place.
    ASSERT_EQ(fitted, model.allocate(size, alignment, expected)) << "step " << step;
    if (!fitted) continue;
    ASSERT_EQ(got, expected) << "step " << step << ": " << size << " bytes aligned to " << alignment;
    live.push_back(got);
  }
}

// Every buffer of a model of tens of thousands of parts leaves an alignment gap behind it: a
// walk over all of them for each allocation made such an import take minutes. Gaps smaller
// than the request, and gaps as large as it that its alignment leaves no room in.
TEST(VirtualBlock, ThousandsOfAlignmentGapsDoNotSlowAllocation) {
  // The gaps left are 212, 44 and 244 bytes. In the first case that is less than the 300
  // requested. In the second, 20 bytes would fit by size, but the gap runs from 20 to 64 and holds
  // no multiple of 64.
  const struct {
    uint64_t size, alignment, stride;
  } kCases[] = {{300, 256, 512}, {20, 64, 64}, {12, 256, 256}};
  for (const auto& c : kCases) {
    const uint32_t count = 100000;
    // Room for exactly count strides, so the last allocation takes the final stride and none may
    // be placed wastefully.
    cpr::VirtualBlock block(uint64_t(count) * c.stride);
    const auto start = std::chrono::steady_clock::now();
    uint64_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_TRUE(block.allocate(c.size, c.alignment, offset));
      // With none of the gaps usable, allocation i must start at i strides; in the first case the
      // third one starts at 1024.
      ASSERT_EQ(offset, uint64_t(i) * c.stride);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A wall-clock limit, generous so that slow machines pass while a search whose cost grows with
    // the number of gaps stands out.
    EXPECT_LT(seconds, 5.0) << count << " allocations of " << c.size << " bytes aligned to " << c.alignment;
    EXPECT_EQ(block.allocationCount(), count);
  }
}

class Memory : public GpuTest {
 protected:
  // Bound while the fixture is constructed, after the GpuTest base and before gtest calls SetUp.
  cpr::VulkanContext& ctx = cpr::vk::context();

  cpr::AllocationRef buffer(uint64_t p_size, cpr::HeapType p_heap = cpr::HEAP_DEFAULT, uint32_t p_state = 0,
                            bool p_evictable = false) {
    return ctx.allocator.allocateBuffer(p_size, p_heap, p_state, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, p_evictable);
  }
};

// Watches the count of recorded barriers to tell a skipped transition from a recorded one.
TEST_F(Memory, TransitionsAreSkippedWhenTheStateAlreadyHoldsTheTarget) {
  cpr::AllocationRef resource = buffer(256, cpr::HEAP_DEFAULT, cpr::RESOURCE_STATE_ALL_SHADER_RESOURCE);
  ASSERT_TRUE(resource);
  VkCommandBuffer commands = cpr::vk::commandBuffer();
  uint64_t barriers = ctx.barriersRecorded;
  cpr::vk::transitionResource(commands, resource.get(), cpr::RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
  EXPECT_EQ(ctx.barriersRecorded, barriers);
  // The skipped transition also leaves the wider state in place; narrowing it would make a later
  // use as another kind of shader resource need a barrier.
  EXPECT_EQ(resource->currentState, cpr::RESOURCE_STATE_ALL_SHADER_RESOURCE);
  cpr::vk::transitionResource(commands, resource.get(), cpr::RESOURCE_STATE_COPY_DEST);
  EXPECT_EQ(ctx.barriersRecorded, barriers + 1);
  EXPECT_EQ(resource->currentState, cpr::RESOURCE_STATE_COPY_DEST);
  cpr::vk::transitionResource(commands, resource.get(), cpr::RESOURCE_STATE_COMMON);
  // The first of the two calls leaves COPY_DEST and records the second barrier of the test; the
  // repeat adds none.
  cpr::vk::transitionResource(commands, resource.get(), cpr::RESOURCE_STATE_COMMON);
  EXPECT_EQ(ctx.barriersRecorded, barriers + 2) << "common to common needs nothing";
}

TEST_F(Memory, ImageLayoutsFollowTheStates) {
  const VkImageAspectFlags kColour = VK_IMAGE_ASPECT_COLOR_BIT;
  const VkImageAspectFlags kDepth = VK_IMAGE_ASPECT_DEPTH_BIT;
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_COMMON, kColour), VK_IMAGE_LAYOUT_GENERAL);
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_RENDER_TARGET, kColour), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_DEPTH_WRITE, kDepth),
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  // States that combine depth reading with sampling need a layout that permits both, here the
  // read-only depth layout.
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_DEPTH_READ | cpr::RESOURCE_STATE_PIXEL_SHADER_RESOURCE, kDepth),
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_ALL_SHADER_RESOURCE, kColour),
            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_UNORDERED_ACCESS, kColour), VK_IMAGE_LAYOUT_GENERAL);
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_COPY_DEST, kColour), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_COPY_SOURCE, kColour), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_PRESENT, kColour), VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  // Copying from and sampling an image at once has no shared specialised layout, so the
  // combination falls back to GENERAL.
  EXPECT_EQ(cpr::vk::imageLayoutOf(cpr::RESOURCE_STATE_COPY_SOURCE | cpr::RESOURCE_STATE_PIXEL_SHADER_RESOURCE, kColour),
            VK_IMAGE_LAYOUT_GENERAL);
}

TEST_F(Memory, ImageTransitionsAndSubresourceBarriersAreValid) {
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = VK_FORMAT_B8G8R8A8_UNORM;
  info.extent = {64, 64, 1};
  // A full chain for 64 x 64: 64, 32, 16, 8, 4, 2, 1. With two layers that makes 14 subresources.
  info.mipLevels = 7;
  info.arrayLayers = 2;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  cpr::AllocationRef image = ctx.allocator.allocateImage(info, cpr::RESOURCE_STATE_COPY_DEST, false);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->memoryOffset, 0u) << "a render target gets memory of its own";
  EXPECT_EQ(image->block, nullptr);
  VkCommandBuffer commands = cpr::vk::commandBuffer();
  VkClearColorValue colour{};
  VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 7, 0, 2};
  // The layout passed here must be the one the image is in, which follows from its creation in
  // COPY_DEST. The range covers all mips and layers, so the whole image has contents before it is
  // read.
  vkCmdClearColorImage(commands, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &colour, 1, &range);
  cpr::vk::transitionResource(commands, image.get(), cpr::RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  // Mip 1 of layer 1 (subresource 1 + 1 x 7) to copy-source and back, as mip generation does.
  cpr::vk::transitionSubresource(commands, image.get(), cpr::RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                             cpr::RESOURCE_STATE_COPY_SOURCE, 8);
  // Returning the mip to the state of the others matters because the next call moves the whole
  // image from a single state.
  cpr::vk::transitionSubresource(commands, image.get(), cpr::RESOURCE_STATE_COPY_SOURCE,
                             cpr::RESOURCE_STATE_PIXEL_SHADER_RESOURCE, 8);
  cpr::vk::transitionResource(commands, image.get(), cpr::RESOURCE_STATE_RENDER_TARGET);
  // Submits the recorded commands and waits, so the barriers are executed and not just recorded.
  cpr::Render::finish(0);
}

// Asks for UNORDERED_ACCESS on both heaps to show that the heap type overrides the requested
// state, and that both kinds are mapped for the CPU.
TEST_F(Memory, UploadAndReadbackHeapsForceTheirStates) {
  cpr::AllocationRef upload = buffer(64, cpr::HEAP_UPLOAD, cpr::RESOURCE_STATE_UNORDERED_ACCESS);
  cpr::AllocationRef readback = buffer(64, cpr::HEAP_READBACK, cpr::RESOURCE_STATE_UNORDERED_ACCESS);
  ASSERT_TRUE(upload && readback);
  EXPECT_EQ(upload->currentState, cpr::RESOURCE_STATE_GENERIC_READ);
  EXPECT_EQ(readback->currentState, cpr::RESOURCE_STATE_COPY_DEST);
  EXPECT_NE(upload->mapped, nullptr);
  EXPECT_NE(readback->mapped, nullptr);
}

TEST_F(Memory, SmallBuffersShareBlocksAndCountUsage) {
  uint64_t usage = ctx.allocator.usage();
  cpr::AllocationRef a = buffer(1000);
  cpr::AllocationRef b = buffer(1000);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->memory, b->memory) << "placed in one block";
  EXPECT_NE(a->memoryOffset, b->memoryOffset);
  // Not a strict increase: both buffers may fit in a block that was already counted. The 48 MiB
  // buffer below has its own memory, so there the growth must show in full.
  EXPECT_GE(ctx.allocator.usage(), usage);
  cpr::AllocationRef big = buffer(48ull << 20);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->block, nullptr) << "large buffers get memory of their own";
  EXPECT_GE(ctx.allocator.usage(), usage + (48ull << 20));
}

// Resources larger than the device's memory heap, or than an image may be, fail with the
// library's reports and never reach the driver (the validation layer stays silent), and the
// device keeps working.
TEST_F(Memory, ResourcesLargerThanTheHeapFailBeforeTheDriverIsAsked) {
  const uint64_t heap = ctx.allocator.heapSize();
  ASSERT_GT(heap, 0u);
  const uint64_t usage = ctx.allocator.usage();
  EXPECT_FALSE(buffer(heap + (256ull << 20)));
  cpr::TextureDesc desc;
  desc.width = desc.height = 16384;
  // 16384 x 16384 texels of 16 bytes each.
  desc.format = cpr::RGBA_FLOAT32;  // 4 GiB
  desc.renderTarget = 1;
  cpr::Texture texture;
  EXPECT_FALSE(texture.create(desc, nullptr, 0));
  EXPECT_EQ(ctx.allocator.usage(), usage);
  const char* messages[] = {"resource allocation failed (out of memory)", "texture allocation failed"};
  // Must be an ASSERT, since the loop below indexes the reports. The exact count also shows that
  // neither failure produced a second report.
  ASSERT_EQ(callback.reports.size(), std::size(messages));
  for (size_t i = 0; i < std::size(messages); ++i) EXPECT_EQ(callback.reports[i].message, messages[i]);
  // Reuses the same texture object, so a failed create must leave it fit for another attempt.
  desc.width = desc.height = 16;
  EXPECT_TRUE(texture.create(desc, nullptr, 0));
  EXPECT_TRUE(buffer(1 << 20));
}

// A resource dropped while a submission that uses it is in flight is destroyed only after
// the fence passed that submission, with the release notification just before.
TEST_F(Memory, ReleaseWaitsForTheFence) {
  VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
  type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  info.pNext = &type;
  // A timeline semaphore starts at 0 here because the create info is zero-initialised. A
  // submission waiting for value 1 is held until the test signals it, which makes the in-flight
  // period deterministic.
  VkSemaphore gate = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateSemaphore(ctx.device, &info, nullptr, &gate), VK_SUCCESS);

  cpr::AllocationRef resource = buffer(4096, cpr::HEAP_DEFAULT, cpr::RESOURCE_STATE_COPY_DEST);
  ASSERT_TRUE(resource);
  // Taken while the resource is alive, since the release notification has to be matched after both
  // references are gone.
  cpr::ResourceHandle handle = resource->handleValue();
  vkCmdFillBuffer(cpr::vk::commandBuffer(), resource->buffer, 0, VK_WHOLE_SIZE, 7);
  cpr::AllocationRef copy = resource;  // counted: dropping one reference keeps it
  resource.reset();
  // Read after the first reference was dropped, so the increase by one below can come just from
  // the last reference.
  size_t queued = ctx.allocator.deferredCount();
  copy.reset();
  EXPECT_EQ(ctx.allocator.deferredCount(), queued + 1);
  cpr::vk::waitBeforeNextSubmit(gate, 1, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
  uint64_t value = cpr::Render::flush();
  // A further flush gives the release queue another chance to run while the gated submission is
  // still pending.
  cpr::Render::flush();
  EXPECT_LT(cpr::Render::completedFenceValue(), value);
  EXPECT_EQ(std::count(callback.released.begin(), callback.released.end(), handle), 0);
  VkSemaphoreSignalInfo open{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
  open.semaphore = gate;
  open.value = 1;
  // Must happen before finish, which would otherwise wait on a submission that cannot complete.
  ASSERT_EQ(vkSignalSemaphore(ctx.device, &open), VK_SUCCESS);
  cpr::Render::finish(0);
  EXPECT_EQ(std::count(callback.released.begin(), callback.released.end(), handle), 1);
  // By now finish has waited for the submission that used the semaphore, as Vulkan requires before
  // destroying it.
  vkDestroySemaphore(ctx.device, gate, nullptr);
}

// Covers the bookkeeping of an evictable buffer: its size counts once per submission however often
// it is marked, and a pin outlasts flushes.
TEST_F(Memory, MarkingUsedCountsOncePerSubmissionAndPinsHold) {
  cpr::AllocationRef resource = buffer(1 << 16, cpr::HEAP_DEFAULT, 0, true);
  ASSERT_TRUE(resource);
  EXPECT_EQ(resource->residencyManaged, 1);
  cpr::Render::flush();
  uint64_t before = ctx.allocator.bytesThisFrame();
  cpr::vk::markUsed(resource.get());
  cpr::vk::markUsed(resource.get());
  EXPECT_EQ(ctx.allocator.bytesThisFrame(), before + resource->size);
  cpr::vk::pinResource(resource.get());
  cpr::Render::flush();
  cpr::Render::flush();
  // The pin is the largest possible fence value, so the resource looks newer than any submission.
  // Unpinning replaces it with the fence value of the next submission.
  EXPECT_EQ(resource->lastUsedFenceValue, UINT64_MAX);
  cpr::vk::unpinResource(resource.get());
  EXPECT_EQ(resource->lastUsedFenceValue, cpr::Render::nextFenceValue());
}

TEST_F(Memory, CopyFootprintsArePackedAndAligned) {
  // A hand-filled description without a Vulkan image behind it; the footprint follows from format,
  // extent and counts alone.
  cpr::VulkanAllocation image;
  image.format = VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
  image.aspects = VK_IMAGE_ASPECT_COLOR_BIT;
  image.extent = {8, 8, 1};
  image.mipLevels = 4;  // 8x8, 4x4, 2x2, 1x1: 4, 1, 1, 1 blocks of 8 bytes
  image.arrayLayers = 2;
  VkBufferImageCopy regions[8];
  // Offsets run 0, 32, 48, 64. The 8-byte mips are padded to 16 except the last, whose end is not
  // rounded up, giving 72 in total.
  EXPECT_EQ(ctx.allocator.copyableSize(image, 0, 4, 0, regions), 32u + 16 + 16 + 8);
  EXPECT_EQ(regions[1].bufferOffset, 32u);
  EXPECT_EQ(regions[2].bufferOffset, 48u) << "each region starts 16-byte aligned";
  // Extents are in texels and not rounded up to the 4 x 4 compression block, although a whole
  // block is stored.
  EXPECT_EQ(regions[3].imageExtent.width, 1u);
  // Subresources count mips first, then layers: with four mips, index 4 is mip 0 of layer 1.
  EXPECT_EQ(ctx.allocator.copyableSize(image, 4, 1, 0, regions), 32u);
  EXPECT_EQ(regions[0].imageSubresource.baseArrayLayer, 1u);
  EXPECT_EQ(regions[0].imageSubresource.mipLevel, 0u);
}

// Adds a pool with 4 MiB blocks to the fixture. It is set up after the base and cleared before the
// base is torn down, so its buffers go while the device side is still up.
class BufferPool : public Memory {
 protected:
  void SetUp() override {
    Memory::SetUp();
    pool.init(cpr::HEAP_DEFAULT, cpr::RESOURCE_STATE_UNORDERED_ACCESS, 4ull << 20, false);
  }
  void TearDown() override {
    pool.clear();
    Memory::TearDown();
  }
  cpr::VulkanBufferPool pool;
};

TEST_F(BufferPool, SmallAllocationsShareABlockAndLargeOnesGetTheirOwn) {
  auto a = pool.allocate(1 << 20, 256, 0);
  auto b = pool.allocate(1 << 20, 256, 0);
  auto big = pool.allocate(5 << 20, 256, 0);
  ASSERT_TRUE(a.address && b.address && big.address);
  uint64_t offset = 0;
  // An address inside a block resolves to the shared buffer, and the optional second argument
  // receives the distance from its start; b follows a at 1 MiB.
  EXPECT_EQ(pool.getBuffer(a.address).get(), pool.getBuffer(b.address, &offset).get());
  EXPECT_EQ(offset, 1u << 20);
  cpr::AllocationRef dedicated = pool.getBuffer(big.address);
  ASSERT_TRUE(dedicated);
  // Larger than a 4 MiB block, so it gets a buffer of exactly its own size, and its handle is 0.
  EXPECT_EQ(dedicated->size, 5u << 20);
  EXPECT_EQ(big.handle, 0u);
  pool.placeBarrierUAV(cpr::vk::commandBuffer(), a.address);

  // Freeing the last sub-allocation of a block releases the block.
  pool.deallocate(a, true);
  // The block stays while b lives in it, so b's address still resolves.
  EXPECT_TRUE(pool.getBuffer(b.address));
  pool.deallocate(b, true);
  EXPECT_FALSE(pool.getBuffer(b.address));
  // Confirms that the valid barrier and frees reported nothing, so the list compared below holds
  // just the two deliberate mistakes, in call order.
  EXPECT_TRUE(callback.reports.empty());
  pool.deallocateMemoryImmediate(12345);
  pool.placeBarrierUAV(cpr::vk::commandBuffer(), 12345);
  EXPECT_EQ(callback.ids(),
            (std::vector<cpr::ErrorId>{cpr::ERROR_POOL_ADDRESS_NOT_FOUND, cpr::ERROR_POOL_BARRIER_NOT_FOUND}));
  EXPECT_EQ(callback.reports[0].message, "cannot deallocate buffer pool memory - address not found in buffer pool");
  pool.deallocate(big, true);
}

TEST_F(BufferPool, DeferredFreesWaitForTheFence) {
  auto a = pool.allocate(4096, 256, 0);
  ASSERT_TRUE(a.address);
  pool.deallocate(a, false);
  EXPECT_EQ(pool.queuedFrees(), 1u);
  // Retiring before the commands are submitted must keep the entry, because work recorded so far
  // could still use the memory.
  pool.retire();
  EXPECT_EQ(pool.queuedFrees(), 1u) << "its submission has not been made";
  cpr::Render::finish(0);
  pool.retire();
  EXPECT_EQ(pool.queuedFrees(), 0u);
  // The allocation was the sole one in its block, so retiring it also releases the block and the
  // address no longer resolves.
  EXPECT_FALSE(pool.getBuffer(a.address));
}
