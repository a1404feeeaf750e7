// Taking over the device, the device description, the frame fence and the command ring.
#include <gtest/gtest.h>

#include <cstring>

#include "gpufixture.h"
#include "cpr/devicedesc.h"
#include "cpr/platforminfo.h"
#include "cpr/render.h"
#include "vulkan/vkcontext.h"

using cprtest::GpuTest;

class Device : public GpuTest {};

TEST_F(Device, AnInvalidDescriptionLeavesTheLibraryUninitialised) {
  ASSERT_TRUE(cpr::Render::shutdown());
  cpr::RenderDesc desc;
  desc.device = cprtest::sharedDevice().deviceDesc();
  desc.device.queue = nullptr;
  EXPECT_FALSE(cpr::Render::init(desc));
  EXPECT_FALSE(cpr::Render::isInitialized());
  EXPECT_EQ(callback.ids(), (std::vector<cpr::ErrorId>{cpr::ERROR_DEVICE_NO_QUEUE, cpr::ERROR_RENDER_INVALID_DESC}));
  EXPECT_EQ(callback.reports[1].message, "invalid render descriptor, check platform parameters");
  EXPECT_EQ(callback.reports[1].function, "cpr::Render::init");
  // The library comes back on the same device.
  desc.device = cprtest::sharedDevice().deviceDesc();
  ASSERT_TRUE(cpr::Render::init(desc));
  EXPECT_TRUE(cpr::Render::init(desc)) << "a second init answers at once";
}

TEST_F(Device, DescriptionTellsTheTruthAboutTheDevice) {
  const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(cprtest::sharedDevice().adapter, &properties);
  EXPECT_EQ(std::strncmp(info.adapterName, properties.deviceName, sizeof(info.adapterName) - 1), 0);
  EXPECT_EQ(info.vendorId, properties.vendorID);
  EXPECT_EQ(info.timestampFrequency, static_cast<uint64_t>(1e9 / properties.limits.timestampPeriod + 0.5));
  EXPECT_STREQ(info.description, "CPR\nPlatform: Linux\nAPI: Vulkan\n");
  EXPECT_TRUE(info.computeSupport);
  EXPECT_TRUE(info.gpuTimerQuerySupport);
  // Extensions are not used: no ray tracing, no global binding, no conservative raster.
  EXPECT_FALSE(info.rayTracingSupport);
  EXPECT_FALSE(info.globalBindingSupport);
  EXPECT_FALSE(info.conservativeRasterSupport);
  EXPECT_EQ(info.maxColorAttachments, 8u);
  EXPECT_LE(info.maxTextureSize, 16384u);
  EXPECT_EQ(std::strncmp(info.compilerVersion, "glslang ", 8), 0);
  // Depth formats render but are not storage images; BC formats are sampled only.
  EXPECT_TRUE(info.formats[cpr::DEPTH32_FLOAT].renderTarget);
  EXPECT_FALSE(info.formats[cpr::DEPTH32_FLOAT].loadStore);
  EXPECT_FALSE(info.formats[cpr::BC7].renderTarget);
  EXPECT_FALSE(info.formats[cpr::RGBA16].sRGBSampled) << "no sRGB form";
  cpr::GpuMemoryStatistics memory = cpr::Render::getPlatformInfo().queryVideoMemory();
  EXPECT_GT(memory.budget, 0u);
}

TEST_F(Device, FenceValuesRiseByOneAndFinishWaitsForItsOwnSubmission) {
  uint64_t first = cpr::Render::flush();
  uint64_t second = cpr::Render::flush();
  EXPECT_EQ(second, first + 1);
  uint64_t finished = cpr::Render::finish(0);
  EXPECT_EQ(finished, second + 1);
  EXPECT_GE(cpr::Render::completedFenceValue(), finished);
  EXPECT_EQ(cpr::Render::nextFenceValue(), finished + 1);
  cpr::Render::waitForFenceValue(0);  // returns at once
}

// While every ring entry is in flight, the commit stays on the entry just submitted and
// records into another command buffer of its pool without resetting it.
TEST_F(Device, CommitKeepsRecordingWhenAllRingEntriesAreInFlight) {
  cpr::VulkanContext& ctx = cpr::vk::context();
  cpr::Render::finish(0);
  // A gate the host opens: the next submission waits for it, and so does all later work.
  VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
  type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  info.pNext = &type;
  VkSemaphore gate = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateSemaphore(ctx.device, &info, nullptr, &gate), VK_SUCCESS);
  cpr::vk::waitBeforeNextSubmit(gate, 1, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
  uint64_t gated = cpr::Render::flush();
  cpr::Render::flush();
  cpr::Render::flush();
  EXPECT_LT(cpr::Render::completedFenceValue(), gated);
  uint32_t stuck = ctx.commandList.currentIndex();
  uint64_t begun = ctx.commandList.buffersBegun();
  uint64_t resets = ctx.commandList.poolResets();
  uint64_t value = cpr::Render::flush();
  EXPECT_EQ(ctx.commandList.currentIndex(), stuck) << "no entry was free";
  EXPECT_EQ(ctx.commandList.buffersBegun(), begun + 1);
  EXPECT_GE(ctx.commandList.entry(stuck).used, 2u) << "a second command buffer from the same pool";
  EXPECT_EQ(ctx.commandList.poolResets(), resets) << "no pool was reset while in flight";
  VkSemaphoreSignalInfo open{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
  open.semaphore = gate;
  open.value = 1;
  ASSERT_EQ(vkSignalSemaphore(ctx.device, &open), VK_SUCCESS);
  cpr::Render::waitForFenceValue(value);
  EXPECT_GE(cpr::Render::completedFenceValue(), value);
  cpr::Render::finish(0);
  vkDestroySemaphore(ctx.device, gate, nullptr);
}

// A window's acquired image is waited for by the first submission after the acquire, whether a
// flush while the frame is drawn or the present's: the validation layer sees every signal of the
// acquire semaphore met by one wait (a second signal before a wait would be reported).
TEST_F(Device, TheFirstSubmissionAfterAnAcquireWaitsForTheImage) {
  cpr::VulkanContext& ctx = cpr::vk::context();
  cpr::Render::finish(0);
  platform::resetValidationMessageCount();
  VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  VkSemaphore acquire = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateSemaphore(ctx.device, &info, nullptr, &acquire), VK_SUCCESS);
  // Stands for the acquire: an empty submission signals the semaphore.
  const auto signal = [&] {
    VkSemaphoreSubmitInfo signalInfo{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    signalInfo.semaphore = acquire;
    signalInfo.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.signalSemaphoreInfoCount = 1;
    submit.pSignalSemaphoreInfos = &signalInfo;
    return vkQueueSubmit2(ctx.queue, 1, &submit, VK_NULL_HANDLE);
  };
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(signal(), VK_SUCCESS);
    cpr::DisplayDesc display;
    display.acquireSemaphore = acquire;
    cpr::Render::waitForAcquiredImage(display);
    EXPECT_EQ(display.acquireSemaphore, VK_NULL_HANDLE) << "the present does not wait a second time";
    cpr::Render::flush();  // the frame's first submission: it takes the wait
    cpr::Render::flush();  // later ones wait for nothing more
  }
  cpr::Render::finish(0);
  EXPECT_EQ(platform::validationMessageCount(), 0u);
  platform::resetValidationMessageCount();
  vkDestroySemaphore(ctx.device, acquire, nullptr);
}

TEST_F(Device, ValidationLayerCatchesMisuse) {
  // The harness itself: a barrier whose access does not fit its stage must be reported.
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_SHADER_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(cpr::vk::commandBuffer(), &dependency);
  EXPECT_GT(platform::validationMessageCount(), 0u);
  platform::resetValidationMessageCount();
}

TEST(AdapterRule, PrefersNvidiaOrAmdByName) {
  EXPECT_TRUE(platform::isPreferredAdapterName("NVIDIA GeForce RTX 4090"));
  EXPECT_TRUE(platform::isPreferredAdapterName("AMD Radeon RX 7900"));
  EXPECT_FALSE(platform::isPreferredAdapterName("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_FALSE(platform::isPreferredAdapterName("Intel(R) UHD Graphics"));
}

// The state cache records only what changed and keeps what it references alive across
// commits.
TEST_F(Device, StateCacheAppliesDirtyStateAndSurvivesCommits) {
  cpr::VulkanContext& ctx = cpr::vk::context();
  cpr::VulkanStateCache& state = ctx.state;
  cpr::AllocationRef vertices = ctx.allocator.allocateBuffer(
      1024, cpr::HEAP_DEFAULT, cpr::RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
      VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, true);
  ASSERT_TRUE(vertices);
  state.vertexBuffers[1].buffer = vertices;
  state.vertexBuffers[1].stride = 16;
  state.indexBuffer = vertices;
  state.viewport = {0.0f, 64.0f, 32.5f, -64.0f, 0.0f, 1.0f};  // flipped: rows 0..64
  state.dirty |= cpr::STATE_DIRTY_BUFFERS | cpr::STATE_DIRTY_VIEWPORT | cpr::STATE_DIRTY_TOPOLOGY |
                 cpr::STATE_DIRTY_BLEND_STENCIL;
  state.applyDirtyState(cpr::vk::commandBuffer());
  EXPECT_EQ(state.dirty & ~(cpr::STATE_DIRTY_PIPELINE | cpr::STATE_DIRTY_COMPUTE | cpr::STATE_DIRTY_TARGETS), 0u);
  EXPECT_TRUE(state.setGraphicsLayout(reinterpret_cast<VkPipelineLayout>(uint64_t(1))));
  EXPECT_FALSE(state.setGraphicsLayout(reinterpret_cast<VkPipelineLayout>(uint64_t(1))));

  cpr::Render::flush();
  EXPECT_EQ(state.dirty, static_cast<uint32_t>(cpr::STATE_DIRTY_ALL)) << "a new command buffer has no state";
  EXPECT_EQ(state.graphicsLayout, VK_NULL_HANDLE);
  EXPECT_EQ(vertices->lastUsedFenceValue, cpr::Render::nextFenceValue()) << "still referenced: used again";
  EXPECT_EQ(ctx.allocator.bytesThisFrame(), vertices->size);
  state.clear();
  cpr::VulkanAllocation* record = vertices.get();
  vertices.reset();
  EXPECT_EQ(callback.released.size(), 0u);
  cpr::Render::finish(0);
  (void)record;
}
