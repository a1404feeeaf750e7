// The back end's process-wide context: the device the application handed over, what it
// supports, and the shared objects every other back-end part records into or allocates
// from (frame fence, command ring, allocator, buffer pools, constant staging, upload cache,
// query pool).
//
// Life cycle: vk::init (from Render::init) to vk::shutdown (from Render::shutdown);
// Vulkan needs every child object destroyed before the application destroys the device,
// so shutdown waits for the device and destroys what the context made.
//
// Commit, in order: residency; record pending query copies and end the command buffer;
// submit it, waiting on any acquired swap-chain image and signalling the fence value (and a
// present semaphore); present; wait when asked; recycle what the GPU finished with; open the
// next command buffer from the ring.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cpr/devicedesc.h"
#include "vulkan/vkallocator.h"
#include "vulkan/vkbufferpool.h"
#include "vulkan/vkcommandlist.h"
#include "vulkan/vkconstantstaging.h"
#include "vulkan/vkdescriptorstaging.h"
#include "vulkan/vkdescriptorpool.h"
#include "vulkan/vkfence.h"
#include "vulkan/vkheaders.h"
#include "vulkan/vkquery.h"
#include "vulkan/vkstatecache.h"
#include "vulkan/vkuploadcache.h"

namespace cpr {

struct PlatformInfo;

struct VulkanContext {
  bool initialized = false;
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice adapter = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queueFamily = 0;

  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceMemoryProperties memoryProperties{};
  VkPhysicalDeviceFeatures features{};
  uint32_t timestampValidBits = 0;
  bool samplerMirrorClampToEdge = false;  // MIRROR_ONCE addressing

  // Set unless device-local memory is also host-coherent: constants are then copied into
  // device-local buffers before use.
  bool uploadStaging = true;
  bool cacheCoherentUMA = false;

  VulkanFence fence;
  VulkanCommandList commandList;
  VulkanAllocator allocator;
  VulkanBufferPool topLevelPool;     // "Top level acceleration buffer pool"
  VulkanBufferPool bottomLevelPool;  // "Bottom level acceleration buffer pool"
  VulkanConstantStaging constantStaging;
  VulkanUploadCache uploadCache;  // staging memory of large buffer uploads
  VulkanQueryHeap queryHeap;
  VulkanStateCache state;
  VulkanDescriptorStaging descriptorStaging;
  VulkanSamplerPool samplerPool;

  // Semaphores the next submission waits on (acquired swap-chain images).
  struct Wait {
    VkSemaphore semaphore;
    uint64_t value;
    VkPipelineStageFlags2 stages;
  };
  std::vector<Wait> submitWaits;

  // Serial of the command buffer being recorded (grows by one per commit).
  uint64_t commandListSerial = 1;
  // Barriers recorded by resource-state operations (tests read it).
  uint64_t barriersRecorded = 0;
};

namespace vk {

VulkanContext& context();

// Takes over the device: checks the features the back end needs (each missing one is
// reported), creates the shared objects and opens the first command buffer. False when the
// device cannot be used.
bool init(const DeviceDesc& p_desc);
// Waits for the device and destroys everything the context created.
void shutdown();
// Fills the device description (capabilities, limits, formats, adapter, compiler).
void fillPlatformInfo(PlatformInfo& r_info);

// Ends and submits the current command buffer, presents p_display when given, waits for
// p_waitValue (0: no wait) and opens the next command buffer. Returns the value the
// submission signals.
uint64_t commit(uint64_t p_waitValue, DisplayDesc* p_display);
// The open command buffer of the current ring entry.
VkCommandBuffer commandBuffer();
// The next submission also waits for p_semaphore (binary: p_value 0).
void waitBeforeNextSubmit(VkSemaphore p_semaphore, uint64_t p_value, VkPipelineStageFlags2 p_stages);
// Diagnoses a lost device: reports it and gives the fatal-error notification.
void markDeviceLost(VkResult p_result);
// Checks a Vulkan result of an operation that may find the device lost.
bool checkLost(VkResult p_result);

}  // namespace vk

}  // namespace cpr
