// The back end's context: device take-over, commit and the lost-device diagnosis.
// (Header: vulkan/vkcontext.h; this file keeps the name of the back end itself.)
#include "vulkan/vkcontext.h"

#include <glslang/build_info.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cpr/error.h"
#include "cpr/platforminfo.h"
#include "vulkan/vkdraw.h"
#include "vulkan/vkformat.h"
#include "vulkan/vkmipgen.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vulkan";

namespace {

// The one context behind every function here. It is filled by init, emptied by shutdown, and its
// initialized flag tells commit and shutdown whether there is anything to work on.
VulkanContext g_context;
// Set by the first loss and cleared by init, so each device taken over can report its loss once.
bool g_deviceLost = false;

// A plain function because the command list takes a pointer to it when it opens the next command
// buffer.
uint64_t completedValueOfFence() { return g_context.fence.completedValue(); }

// Kept apart from other failures because these go to the out-of-memory callback and not to the
// fatal-error one.
bool isOutOfMemory(VkResult p_result) {
  return p_result == VK_ERROR_OUT_OF_HOST_MEMORY || p_result == VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// Everything the GPU wrote is made visible to the host at the end of each command buffer, so
// that mapped read-back memory holds it once the fence has passed.
void recordHostVisibility(VkCommandBuffer p_commands) {
  // Waiting for a semaphore on the host does not by itself make device writes visible to host
  // reads. Vulkan asks for this explicit dependency on the host stage as well.
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(p_commands, &dependency);
}

}  // namespace

VulkanContext& vk::context() { return g_context; }

// Commit moves on to another command buffer, so a handle taken from here must not be held across a
// commit.
VkCommandBuffer vk::commandBuffer() { return g_context.commandList.current(); }

void vk::markDeviceLost(VkResult p_result) {
  // Vulkan offers no breadcrumbs or fault addresses here; the loss is reported once and the
  // application decides (its fatal-error slot normally ends the process).
  if (g_deviceLost) return;
  // Set before the report and the callback, so a loss noticed while they run returns at the check
  // above.
  g_deviceLost = true;
  CPR_ERRORF(ERROR_DEVICE_LOST, "cpr::vulkan_device_lost", "Vulkan device lost, (0x%X)",
             static_cast<uint32_t>(p_result));
  currentCallback().onFatalError();
}

// False means a lost device, already reported here. Every other result gives true, errors
// included, so the caller still has to deal with those.
bool vk::checkLost(VkResult p_result) {
  if (p_result == VK_ERROR_DEVICE_LOST) {
    vk::markDeviceLost(p_result);
    return false;
  }
  return true;
}

// The wait is attached to the next commit only, which empties the list whether or not its commands
// get submitted.
void vk::waitBeforeNextSubmit(VkSemaphore p_semaphore, uint64_t p_value, VkPipelineStageFlags2 p_stages) {
  g_context.submitWaits.push_back({p_semaphore, p_value, p_stages});
}

bool vk::init(const DeviceDesc& p_desc) {
  const char* kFunction = "cpr::vulkan_init";
  VulkanContext& ctx = g_context;
  g_deviceLost = false;
  ctx.instance = p_desc.instance;
  ctx.adapter = p_desc.adapter;
  ctx.device = p_desc.device;
  ctx.queue = p_desc.queue;
  ctx.queueFamily = p_desc.queueFamily;

  vkGetPhysicalDeviceProperties(ctx.adapter, &ctx.properties);
  vkGetPhysicalDeviceMemoryProperties(ctx.adapter, &ctx.memoryProperties);

  // The query follows the pNext chain from the base features through 1.2 to 1.3, so one call fills
  // all three structures.
  VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceVulkan12Features features12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  features12.pNext = &features13;
  VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  features.pNext = &features12;
  vkGetPhysicalDeviceFeatures2(ctx.adapter, &features);
  ctx.features = features.features;
  ctx.samplerMirrorClampToEdge = features12.samplerMirrorClampToEdge;

  // What the back end cannot do without. Each missing one is reported; any of them makes
  // the device unusable.
  bool usable = true;
  // Only notes the failure and lets the checks go on, so a single attempt lists everything the
  // device lacks.
  auto require = [&](bool p_present, const char* p_what) {
    if (!p_present) {
      CPR_ERRORF(ERROR_INIT_FEATURE_MISSING, kFunction, "Error checking feature - %s", p_what);
      usable = false;
    }
  };
  require(ctx.properties.apiVersion >= VK_API_VERSION_1_3, "Vulkan 1.3 support");
  require(features12.timelineSemaphore, "timeline semaphores");
  require(features12.hostQueryReset, "host query reset");
  require(features13.synchronization2, "synchronization2");
  require(features13.dynamicRendering, "dynamic rendering");

  uint32_t familyCount = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(ctx.adapter, &familyCount, nullptr);
  std::vector<VkQueueFamilyProperties> families(familyCount);
  vkGetPhysicalDeviceQueueFamilyProperties(ctx.adapter, &familyCount, families.data());
  // The index is checked before it is used on the array. Both capabilities must come from this one
  // family because all commands go to a single queue.
  bool familyOk = ctx.queueFamily < familyCount &&
                  (families[ctx.queueFamily].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) ==
                      (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT);
  require(familyOk, "graphics and compute queue");
  if (!usable) return false;
  // Read only after the checks above, which guarantee that the family index is in range.
  ctx.timestampValidBits = families[ctx.queueFamily].timestampValidBits;

  // Unified memory: every device-local memory type is also host-visible and coherent.
  bool anyDeviceLocal = false;
  // Starts true and is cleared by the first device-local type the host cannot map coherently. It
  // counts only together with anyDeviceLocal, since without any such type it would stay true for
  // no reason.
  bool allCoherent = true;
  for (uint32_t i = 0; i < ctx.memoryProperties.memoryTypeCount; ++i) {
    VkMemoryPropertyFlags flags = ctx.memoryProperties.memoryTypes[i].propertyFlags;
    if (!(flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) continue;
    anyDeviceLocal = true;
    const VkMemoryPropertyFlags kCoherent = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    if ((flags & kCoherent) != kCoherent) allCoherent = false;
  }
  ctx.cacheCoherentUMA = anyDeviceLocal && allCoherent;
  ctx.uploadStaging = !ctx.cacheCoherentUMA;

  if (!ctx.fence.init(ctx.device)) return false;
  // Shutdown does nothing until the initialized flag is set, so a failure here has to undo the
  // fence by hand.
  if (!ctx.commandList.init(ctx.device, ctx.queueFamily)) {
    ctx.fence.shutdown();
    return false;
  }
  // Numbers the command buffers: 1 for the one open now, and one more after each commit.
  ctx.commandListSerial = 1;
  ctx.state.clear();
  ctx.descriptorStaging.init(ctx.device);
  ctx.initialized = true;  // the allocator and pools below record into the open command buffer
  if (!ctx.allocator.init() || !ctx.queryHeap.init(VulkanQueryHeap::kCount)) {
    // The flag set above lets this run the full clean-up, including the commit of what has been
    // recorded so far.
    vk::shutdown();
    return false;
  }
  ctx.topLevelPool.init(HEAP_DEFAULT, RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE, 0x400000, false);
  ctx.bottomLevelPool.init(HEAP_DEFAULT, RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE, 0x4000000, true);
  return true;
}

void vk::shutdown() {
  VulkanContext& ctx = g_context;
  // Makes a second call, or one after an init that failed early, do nothing.
  if (!ctx.initialized) return;
  // Submit what was recorded so that the command buffer is not left open, then wait.
  if (ctx.commandList.isRecording()) vk::commit(0, nullptr);
  // Vulkan forbids destroying objects that pending work still uses, so everything below relies on
  // this wait.
  vkDeviceWaitIdle(ctx.device);
  ctx.state.clear();
  vk::shutdownMipgen();
  vk::shutdownDraw();
  ctx.descriptorStaging.shutdown();
  ctx.samplerPool.shutdown();
  ctx.constantStaging.clear();
  ctx.uploadCache.clear();
  ctx.topLevelPool.clear();
  ctx.bottomLevelPool.clear();
  ctx.queryHeap.shutdown();
  // Comes after the caches and pools have dropped their buffers and before the allocator itself
  // goes.
  ctx.allocator.collect();
  ctx.allocator.shutdown();
  ctx.commandList.shutdown();
  ctx.fence.shutdown();
  ctx.submitWaits.clear();
  ctx.initialized = false;
  // The handles are only forgotten, not destroyed. They came in through the device description, so
  // the caller destroys them, and must do so after this call.
  ctx.device = VK_NULL_HANDLE;
  ctx.queue = VK_NULL_HANDLE;
  ctx.adapter = VK_NULL_HANDLE;
  ctx.instance = VK_NULL_HANDLE;
}

// Ends and submits the recorded commands, presents if a display is given, recycles resources and
// opens the next command buffer. Returns the fence value of this submission, or 0 when the back
// end is not initialized. Most failures are reported and then passed over instead of returning
// early, because the later steps must still run for recording to continue. A p_waitValue of 0
// means no waiting.
uint64_t vk::commit(uint64_t p_waitValue, DisplayDesc* p_display) {
  const char* kFunction = "cpr::vulkan_commit";
  VulkanContext& ctx = g_context;
  if (!ctx.initialized) return 0;

  // 1. Residency of what the frame references.
  bool resident = ctx.allocator.makeResidentForSubmit();
  // The command buffer is still closed below, but it is not submitted; only the fence value is
  // signalled.
  if (!resident) {
    CPR_ERROR(ERROR_COMMIT_RESIDENCY, kFunction, "insufficient memory to process command list, aborting execution");
    currentCallback().onOutOfMemory();
  }

  // 2. End the command buffer: close any rendering scope, copy ended queries, make GPU
  // writes visible to the host.
  VkCommandBuffer commands = ctx.commandList.current();
  bool closed = false;
  if (ctx.commandList.isRecording()) {
    // Must come first: query results cannot be copied inside a rendering scope.
    ctx.commandList.closeRendering();
    ctx.queryHeap.recordCopies(commands);
    // Recorded last so that the barrier also covers the writes of the query copies.
    recordHostVisibility(commands);
  }
  VkResult result = ctx.commandList.close();
  if (result == VK_SUCCESS) {
    closed = true;
  } else if (result == VK_NOT_READY) {
    CPR_ERROR(ERROR_COMMIT_ALREADY_CLOSED, "cpr::VulkanCommandList::execute",
              "attempted to close an already closed command list");
    currentCallback().onFatalError();
  } else if (isOutOfMemory(result)) {
    CPR_ERROR(ERROR_COMMIT_CLOSE_OUT_OF_MEMORY, "cpr::VulkanCommandList::execute",
              "out of memory closing the command list, aborting execution");
    currentCallback().onOutOfMemory();
  } else {
    CPR_ERRORF(ERROR_COMMIT_CLOSE_FAILED, "cpr::VulkanCommandList::execute", "unknown error closing command list (0x%X)",
               static_cast<uint32_t>(result));
    currentCallback().onFatalError();
  }

  // 3./4. Submit and signal. A command buffer that could not be closed is not submitted, but
  // the value is signalled all the same (after everything submitted before it), so that
  // nobody waits for it forever.
  uint64_t value = ctx.fence.advance();
  bool submitCommands = closed && resident;
  // Without submitted commands there is no finished picture to show, so presentation and both of
  // its semaphores are left out.
  bool present = p_display && p_display->colorBuffer && submitCommands;

  std::vector<VkSemaphoreSubmitInfo> waits;
  for (const VulkanContext::Wait& wait : ctx.submitWaits) {
    VkSemaphoreSubmitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    info.semaphore = wait.semaphore;
    info.value = wait.value;
    info.stageMask = wait.stages;
    waits.push_back(info);
  }
  // These waits belong to this commit alone; kept, they would be waited for again by the next one.
  ctx.submitWaits.clear();
  if (present && p_display->acquireSemaphore) {
    VkSemaphoreSubmitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    // No value is set because a semaphore used to acquire a swap chain image is binary, and Vulkan
    // ignores the value for those.
    info.semaphore = p_display->acquireSemaphore;
    info.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    waits.push_back(info);
  }
  // The first signal is the timeline that the host waits on. The second is the binary semaphore
  // for the presentation engine and is counted only when there is one.
  VkSemaphoreSubmitInfo signals[2] = {{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO},
                                      {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO}};
  signals[0].semaphore = ctx.fence.semaphore();
  signals[0].value = value;
  signals[0].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  uint32_t signalCount = 1;
  if (present && p_display->presentSemaphore) {
    signals[1].semaphore = p_display->presentSemaphore;
    signals[1].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    signalCount = 2;
  }
  VkCommandBufferSubmitInfo commandInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
  commandInfo.commandBuffer = commands;
  VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
  // With zero counts Vulkan ignores the two pointers, which leaves a submission that does nothing
  // but signal.
  submit.waitSemaphoreInfoCount = submitCommands ? static_cast<uint32_t>(waits.size()) : 0;
  submit.pWaitSemaphoreInfos = waits.data();
  submit.commandBufferInfoCount = submitCommands ? 1 : 0;
  submit.pCommandBufferInfos = &commandInfo;
  submit.signalSemaphoreInfoCount = signalCount;
  submit.pSignalSemaphoreInfos = signals;
  // No VkFence is passed, since completion is followed through the timeline semaphore among the
  // signals.
  result = vkQueueSubmit2(ctx.queue, 1, &submit, VK_NULL_HANDLE);
  if (result != VK_SUCCESS) {
    CPR_ERRORF(ERROR_COMMIT_SUBMIT_FAILED, "cpr::VulkanFence::signal", "error signaling the queue (0x%X)",
               static_cast<uint32_t>(result));
    if (!vk::checkLost(result)) {
      // nothing more to do: every wait now ends with the device-lost answer
    } else if (isOutOfMemory(result)) {
      currentCallback().onOutOfMemory();
    }
    // A failed submission does not signal the present semaphore, so a present would wait for a
    // signal that never comes.
    present = false;
  }
  // From here on the command buffer, query and descriptor memory are tied to this value, which
  // decides when they can be used again.
  ctx.commandList.submitted(value);
  ctx.queryHeap.submitted(value);
  ctx.descriptorStaging.submitted(value);

  // Present after the submission that signals the present semaphore; at most one present
  // per window is in flight.
  if (p_display && p_display->colorBuffer) {
    // Runs for every commit with a swap chain, even when the present itself is skipped.
    if (p_display->prePresent) p_display->prePresent->onPrePresent();
    if (present) {
      // If the last commit for this window had value 41 and this one has 42, the host waits for 41
      // before queuing the new present. Zero means there was no earlier one.
      if (p_display->lastPresentFenceValue) ctx.fence.wait(p_display->lastPresentFenceValue);
      VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
      info.waitSemaphoreCount = p_display->presentSemaphore ? 1 : 0;
      info.pWaitSemaphores = &p_display->presentSemaphore;
      info.swapchainCount = 1;
      info.pSwapchains = &p_display->colorBuffer;
      info.pImageIndices = &p_display->imageIndex;
      VkResult presented = vkQueuePresentKHR(ctx.queue, &info);
      // A swap chain that no longer matches its window is the window's to rebuild.
      if (presented != VK_SUCCESS && presented != VK_SUBOPTIMAL_KHR && presented != VK_ERROR_OUT_OF_DATE_KHR) {
        // A lost device has already been reported by the check, so only other failures are
        // reported here.
        if (vk::checkLost(presented))
          CPR_ERRORF(ERROR_COMMIT_PRESENT_FAILED, kFunction, "Present failed with result 0x%X",
                     static_cast<uint32_t>(presented));
      }
    }
    // Stored even when nothing was presented.
    p_display->lastPresentFenceValue = value;
  }

  // 5. Wait when asked.
  if (p_waitValue && ctx.fence.completedValue() < p_waitValue) ctx.fence.wait(p_waitValue);

  // 6. Take back what the GPU has finished with.
  ctx.topLevelPool.retire();
  ctx.bottomLevelPool.retire();
  // This and the upload cache get the value just submitted; the upload cache measures from it how
  // long a buffer has been idle.
  ctx.constantStaging.retire(value);
  ctx.uploadCache.retire(value);
  ctx.queryHeap.retire();
  // Takes the completed value and not the one just submitted, because the GPU may still be working
  // on the latter.
  ctx.descriptorStaging.retire(ctx.fence.completedValue());
  ctx.allocator.collect();

  // 7./8. Open the next command buffer.
  result = ctx.commandList.openNext(&completedValueOfFence);
  if (result != VK_SUCCESS) {
    CPR_ERRORF(ERROR_COMMIT_RECORD_FAILED, kFunction, "cannot begin the next command list (0x%X)",
               static_cast<uint32_t>(result));
    // A lost device has already raised the fatal error inside the check; any other failure raises
    // it here, as there is no command buffer to record into.
    if (vk::checkLost(result)) currentCallback().onFatalError();
  }
  // Lets code that remembers a serial notice that recording has moved to a new command buffer.
  ++ctx.commandListSerial;

  // 9. The new command buffer has no state; what the cache still references stays alive and
  // counts as used by the coming submission.
  ctx.state.invalidate();
  return value;
}

// Reads what init stored in the context, including the allocator's figures, so it may only be
// called after init has succeeded.
void vk::fillPlatformInfo(PlatformInfo& r_info) {
  VulkanContext& ctx = g_context;
  const VkPhysicalDeviceLimits& limits = ctx.properties.limits;

  uint32_t familyCount = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(ctx.adapter, &familyCount, nullptr);
  std::vector<VkQueueFamilyProperties> families(familyCount);
  vkGetPhysicalDeviceQueueFamilyProperties(ctx.adapter, &familyCount, families.data());

  r_info.geometryShaderSupport = ctx.features.geometryShader;
  r_info.tessellationSupport = ctx.features.tessellationShader;
  r_info.computeSupport = ctx.queueFamily < familyCount && (families[ctx.queueFamily].queueFlags & VK_QUEUE_COMPUTE_BIT);
  r_info.shaderBufferSupport = true;
  r_info.readWriteShaderBufferSupport = ctx.features.fragmentStoresAndAtomics;
  // The back end uses Vulkan 1.3 core only: no unbounded descriptor tables (the shader
  // compiler cannot index them), no conservative rasterisation and no ray tracing, which
  // are extensions.
  r_info.globalBindingSupport = false;
  r_info.conservativeRasterSupport = false;
  r_info.rayTracingSupport = false;
  {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(ctx.adapter, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    // The first call yields the count and the second the entries; with no extensions the second is
    // skipped.
    if (count) vkEnumerateDeviceExtensionProperties(ctx.adapter, nullptr, &count, extensions.data());
    bool structures = false, queries = false;
    for (const VkExtensionProperties& e : extensions) {
      structures = structures || std::strcmp(e.extensionName, VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME) == 0;
      queries = queries || std::strcmp(e.extensionName, VK_KHR_RAY_QUERY_EXTENSION_NAME) == 0;
    }
    // Tells what the driver offers, independent of rayTracingSupport, which stays false. Both are
    // needed because ray queries run against acceleration structures.
    r_info.rayQueryExtensions = structures && queries;
  }
  // Zero valid bits is how Vulkan marks a queue family that cannot write timestamps.
  r_info.gpuTimerQuerySupport = ctx.timestampValidBits > 0;

  for (uint32_t format = 0; format < PIXEL_FORMAT_COUNT; ++format) {
    FormatSupport& support = r_info.formats[format];
    // Clears values from an earlier fill. This matters for sRGBSampled, which is not assigned when
    // the format has no sRGB form.
    support = FormatSupport();
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(ctx.adapter, vk::formatOf(format), &properties);
    support.sampled = properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    support.loadStore = properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    VkFormat srgb = vk::srgbFormatOf(format);
    if (srgb != VK_FORMAT_UNDEFINED) {
      VkFormatProperties srgbProperties{};
      vkGetPhysicalDeviceFormatProperties(ctx.adapter, srgb, &srgbProperties);
      support.sRGBSampled = srgbProperties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    }
    // Queried separately because the format used for rendering can differ from the one used for
    // sampling.
    VkFormatProperties renderProperties{};
    vkGetPhysicalDeviceFormatProperties(ctx.adapter, vk::renderFormatOf(format), &renderProperties);
    support.renderTarget = renderProperties.optimalTilingFeatures &
                           (VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
    support.renderTargetAndLoadStore = support.renderTarget && support.loadStore;
    // The value is a bit mask in which 1 stands for one sample. It remains for formats that cannot
    // be rendered to and when the query below fails.
    support.sampleCounts = 1;
    if (support.renderTarget) {
      const bool depth = isDepthFormat(format);
      // Hides the device limits of the same name inside this block; the maxima after the loop use
      // the outer ones again.
      VkImageFormatProperties limits{};
      // As render buffers are made: a target that copies read and write.
      VkImageUsageFlags usage = (depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) |
                                VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
      if (vkGetPhysicalDeviceImageFormatProperties(ctx.adapter, vk::renderFormatOf(format), VK_IMAGE_TYPE_2D,
                                                   VK_IMAGE_TILING_OPTIMAL, usage, 0, &limits) == VK_SUCCESS)
        support.sampleCounts = limits.sampleCounts | VK_SAMPLE_COUNT_1_BIT;
    }
  }

  // The smaller of a fixed cap and the device limit: a device allowing 32768 still reports 16384.
  r_info.maxTextureSize = std::min<uint32_t>(16384, limits.maxImageDimension2D);
  // Without the sampler feature the answer is 1, whatever the limit says. A fractional limit is
  // cut to a whole number.
  r_info.maxAnisotropy =
      ctx.features.samplerAnisotropy ? std::min<uint32_t>(16, static_cast<uint32_t>(limits.maxSamplerAnisotropy)) : 1;
  r_info.maxColorAttachments = static_cast<uint16_t>(std::min<uint32_t>(8, limits.maxColorAttachments));
  r_info.maxLoadStoreAttachments =
      ctx.features.fragmentStoresAndAtomics
          ? static_cast<uint16_t>(std::min<uint32_t>(8, limits.maxPerStageDescriptorStorageImages))
          : 0;
  r_info.maxShaderBufferBytes = limits.maxStorageBufferRange;
  r_info.maxTypedBufferElements = limits.maxTexelBufferElements;
  r_info.flipVertical = true;
  // The period is in nanoseconds per tick, so the result is ticks per second: a period of 40 gives
  // 25,000,000. A period of zero gives 0 and avoids the division.
  r_info.timestampFrequency =
      limits.timestampPeriod > 0.0f ? static_cast<uint64_t>(std::llround(1e9 / limits.timestampPeriod)) : 0;

  std::snprintf(r_info.compilerVersion, sizeof(r_info.compilerVersion), "glslang %d.%d.%d%s", GLSLANG_VERSION_MAJOR,
                GLSLANG_VERSION_MINOR, GLSLANG_VERSION_PATCH, GLSLANG_VERSION_FLAVOR);

  // The adapter's name, cut to 63 bytes without splitting a UTF-8 sequence.
  size_t length = strnlen(ctx.properties.deviceName, sizeof(ctx.properties.deviceName));
  if (length > sizeof(r_info.adapterName) - 1) {
    // length now points at the first byte to be left out. If a two-byte character fills bytes 62
    // and 63, byte 63 is a continuation byte, so length drops to 62 and the whole character goes.
    length = sizeof(r_info.adapterName) - 1;
    while (length > 0 && (static_cast<unsigned char>(ctx.properties.deviceName[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(r_info.adapterName, ctx.properties.deviceName, length);
  r_info.adapterName[length] = '\0';
  r_info.vendorId = ctx.properties.vendorID;

  VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
  VkPhysicalDeviceIDProperties ids{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
  // One query fills the IDs and the driver details through the chain from properties2 to ids to
  // driver.
  ids.pNext = &driver;
  VkPhysicalDeviceProperties2 properties2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
  properties2.pNext = &ids;
  vkGetPhysicalDeviceProperties2(ctx.adapter, &properties2);
  std::snprintf(r_info.driverInfo, sizeof(r_info.driverInfo), "%.*s",
                static_cast<int>(strnlen(driver.driverInfo, sizeof(driver.driverInfo))), driver.driverInfo);
  // Eight bytes, the full size of a LUID but only the first half of a UUID, so in that case the
  // value is a shortened identifier.
  uint64_t luid = 0;
  // Drivers outside Windows rarely have a LUID; the device UUID identifies the adapter then.
  std::memcpy(&luid, ids.deviceLUIDValid ? ids.deviceLUID : ids.deviceUUID, sizeof(luid));
  r_info.adapterLuid = luid;

  r_info.dedicatedVideoMemory = 0;
  r_info.sharedSystemMemory = 0;
  // Each heap counts towards exactly one total. Where the only heap is device-local, as on many
  // integrated adapters, all memory appears as dedicated and the shared total stays 0.
  for (uint32_t i = 0; i < ctx.memoryProperties.memoryHeapCount; ++i) {
    const VkMemoryHeap& heap = ctx.memoryProperties.memoryHeaps[i];
    if (heap.flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
      r_info.dedicatedVideoMemory += heap.size;
    else
      r_info.sharedSystemMemory += heap.size;
  }
  r_info.cacheCoherentUMA = ctx.cacheCoherentUMA;
  r_info.cpuDevice = ctx.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
  // Usage is a snapshot taken at this call, while the budget is the allocator's heap size.
  r_info.memory.usage = ctx.allocator.usage();
  r_info.memory.budget = ctx.allocator.heapSize();
}

}  // namespace cpr
