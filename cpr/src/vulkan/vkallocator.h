// GPU memory: the one place where the back end obtains device memory, buffers and images.
//
// Ordinary resources are placed in shared 64 MiB blocks per memory type (one set of blocks
// for buffers, one for images, so that linear and tiled resources never share a
// granularity page); resources that are large, evictable or targets (colour, depth,
// storage) get memory of their own. Host-visible memory is mapped once, for its lifetime.
//
// Nothing is destroyed while the GPU may still use it: a record whose last reference goes
// away waits in the deferred-release queue with the value of the submission being
// recorded, and collect() (run after every submission) destroys what the fence has passed.
// Other Vulkan objects (pipelines, views, pools, ...) go through the same queue.
//
// Residency: Vulkan has no eviction of device memory, so residency-managed records stay
// resident; the allocator still counts the bytes a frame references and the early-submit
// check splits frames that reference more than the limit. When memory runs out, making room
// means waiting for in-flight submissions and collecting what they released.
//
// On a CPU device (the software driver) device memory is the process's own memory: the
// mapped range of every dedicated allocation and block is given to the kernel for huge
// pages, so that a large target's first writes (the driver's worker threads touching fresh
// pages at once) and its release take a page fault and an unmap per 2 MiB instead of per
// 4 KiB.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vulkan/vkallocation.h"
#include "vulkan/vkheaders.h"
#include "vulkan/vkvirtualblock.h"

namespace cpr {

struct VulkanMemoryBlock {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  uint32_t memoryType = 0;
  bool forImages = false;
  uint8_t* mapped = nullptr;
  VirtualBlock space;
};

class VulkanAllocator {
 public:
  static constexpr uint64_t kBlockSize = 64ull << 20;
  // Resources at least this large get memory of their own.
  static constexpr uint64_t kDedicatedThreshold = 4ull << 20;
  // Commands one command buffer holds before it is submitted early (see residencyCheck).
  static constexpr uint32_t kCommandsPerSubmission = 4096;

  bool init();
  // Waits for nothing: the caller has made the device idle. Destroys every record still
  // alive (their owners may drop them later; nothing is destroyed twice) and all memory.
  void shutdown();

  // A buffer of p_size bytes. Upload buffers always start in the generic-read state and
  // read-back buffers in copy-destination, whatever is asked; evictable only for the
  // default heap.
  AllocationRef allocateBuffer(VkDeviceSize p_size, HeapType p_heap, uint32_t p_initialState,
                               VkBufferUsageFlags p_usage, bool p_evictable);
  // An image in the default heap; the transition from its undefined contents into
  // p_initialState is recorded on the current command buffer.
  AllocationRef allocateImage(const VkImageCreateInfo& p_info, uint32_t p_initialState, bool p_evictable);

  // Copy regions between a tightly packed buffer and subresources [first, first + count) of
  // an image (subresource = mip + layer x mips); each region starts 16-byte aligned.
  // Returns the bytes needed after p_baseOffset; r_regions (when given) receives count entries.
  uint64_t copyableSize(const VulkanAllocation& p_image, uint32_t p_first, uint32_t p_count, uint64_t p_baseOffset,
                        VkBufferImageCopy* r_regions = nullptr) const;
  // A host-visible buffer in p_heap large enough for those subresources.
  AllocationRef allocateStagingFor(const VulkanAllocation& p_image, HeapType p_heap, uint32_t p_first,
                                   uint32_t p_count);

  // The last reference went away: external records are freed at once, the others queued
  // with the value of the submission being recorded.
  void release(VulkanAllocation* p_record);
  // Frees a record at once (the GPU is known to be done with it).
  void releaseNow(VulkanAllocation* p_record);
  // Queues any other Vulkan object for destruction after the coming submission.
  void releaseDeferred(VkObjectType p_type, uint64_t p_handle);
  // Performs every queued release whose fence value has completed, in queue order.
  void collect();

  // Called before every submission; false when the frame's resources cannot be made
  // resident (the submission is then refused).
  bool makeResidentForSubmit();
  // Notes that a residency-managed record is used by the coming submission.
  void noteUsed(VulkanAllocation* p_record);
  // After each recorded command (draw, dispatch, upload): submits the current command buffer
  // early when the frame references more than the limit, or when it holds kCommandsPerSubmission
  // commands. Without a present or a read-back (a headless script) nothing else submits, and what
  // the recorded work holds (descriptor pools, constant buffers, released views and images, the
  // driver's command memory) could only grow. An early submission waits for the one before it, so
  // that at most two are in flight.
  void residencyCheck();
  // On the software driver, the first time a record is drawn to or cleared: its memory is faulted
  // in here, as the command is recorded, rather than page by page by the driver's render threads
  // while the device runs it. Nothing for records in shared blocks or without a mapping.
  void faultInTarget(VulkanAllocation& r_record);
  // (90 % of the device-local heap, bytes allocated).
  void budget(uint64_t& r_budget, uint64_t& r_usage) const;

  // Figures for statistics, tests and tools.
  uint64_t usage() const { return m_usage; }
  uint64_t heapSize() const { return m_heapSize; }
  uint64_t residencyLimit() const { return m_residencyLimit; }
  uint64_t bytesThisFrame() const { return m_bytesThisFrame; }
  uint32_t commandsThisFrame() const { return m_commandsThisFrame; }
  size_t deferredCount() const { return m_deferred.size(); }
  size_t liveCount() const { return m_liveCount; }
  size_t blockCount() const { return m_blocks.size(); }
  size_t evictableCount() const { return m_evictable.size(); }

 private:
  struct Deferred {
    VkObjectType type = VK_OBJECT_TYPE_UNKNOWN;
    uint64_t handle = 0;
    VulkanAllocation* record = nullptr;
    uint64_t fenceValue = 0;
  };

  bool findMemoryType(uint32_t p_typeBits, HeapType p_heap, uint32_t& r_type) const;
  VkResult allocateMemory(VulkanAllocation& p_record, const VkMemoryRequirements& p_requirements, HeapType p_heap,
                          bool p_dedicated, bool p_image);
  void freeMemory(VulkanAllocation& p_record);
  VkResult tryAllocate(VulkanAllocation& p_record, const VkMemoryRequirements& p_requirements, HeapType p_heap,
                       bool p_dedicated, bool p_image);
  AllocationRef finish(VulkanAllocation* p_record, VkResult p_result, const char* p_function);
  void destroyRecord(VulkanAllocation* p_record);
  void destroyObject(VkObjectType p_type, uint64_t p_handle);
  uint64_t makeRoom(int64_t p_needed);
  void linkLive(VulkanAllocation* p_record);
  void unlinkLive(VulkanAllocation* p_record);
  void removeEvictable(VulkanAllocation* p_record);

  VkDevice m_device = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties m_memory{};
  std::vector<VulkanMemoryBlock*> m_blocks;
  std::vector<Deferred> m_deferred;
  std::vector<VulkanAllocation*> m_evictable;
  VulkanAllocation* m_live = nullptr;
  size_t m_liveCount = 0;
  uint64_t m_usage = 0;
  uint64_t m_heapSize = 0;
  uint64_t m_residencyLimit = 0;
  uint64_t m_bytesThisFrame = 0;
  uint32_t m_commandsThisFrame = 0;
  uint64_t m_lastEarlySubmit = 0;  // the value the last early submission signals
  bool m_hugePages = false;
};

}  // namespace cpr
