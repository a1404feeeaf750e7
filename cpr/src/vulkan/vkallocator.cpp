/*
 * Creates buffers and images, gives each one memory, and destroys them once the GPU has finished
 * with them. An allocation builds a record, creates its Vulkan handle, gets memory through
 * tryAllocate() and ends in finish(), which either links the record into the live list or cleans
 * it up and reports the error. Released records and plain handles wait in a queue under a fence
 * value until collect() finds that value completed. When memory is short, makeRoom() waits for
 * submissions in flight so that collect() has something to destroy. Byte and command counts per
 * submission let residencyCheck() commit early. The device handle also serves as a flag: once
 * shutdown() has cleared it, releasing a record only deletes the record.
 */
#include "vulkan/vkallocator.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

#include "cpr/error.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkformat.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkallocator";

namespace {

// Division rather than a bit mask, so the alignment need not be a power of two; alignment 0 leaves
// the value as it is. alignUp(20, 16) gives 35 / 16 * 16 = 32.
uint64_t alignUp(uint64_t p_value, uint64_t p_alignment) {
  return p_alignment ? (p_value + p_alignment - 1) / p_alignment * p_alignment : p_value;
}

// Asks for huge pages over the whole 2 MiB pages inside a mapped range (a hint: the kernel
// may refuse, and the memory works the same either way).
void adviseHugePages(void* p_mapped, uint64_t p_size) {
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p_mapped);
  // The start rounds up and the end rounds down, so no page reaching outside the mapping is
  // advised. A 6 MiB range starting at 3 MiB gives 4 to 8 MiB, two huge pages; a 1 MiB range
  // starting there gives an empty span and no call.
  const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + p_size) & ~(kHugePage - 1);
  if (p_mapped && end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

// Acts only on a dedicated, host-mapped allocation of a CPU device. A record inside a shared block
// is skipped, since its pages belong to a mapping shared with other resources.
void VulkanAllocator::faultInTarget(VulkanAllocation& r_record) {
  if (!m_hugePages || r_record.faultedIn || !r_record.mapped || r_record.block) return;
  // Set before the attempt, so a refused hint is not repeated on every later call.
  r_record.faultedIn = 1;
  // Populating keeps what the pages hold (a hint: older kernels refuse it, and the driver then
  // faults the pages in as before).
#ifdef MADV_POPULATE_WRITE
  constexpr uintptr_t kPage = 4096;
  // Here the range rounds outwards to cover partly used pages too, unlike adviseHugePages(). An
  // address ending in 0x1010 with 0x2000 bytes covers 0x1000 to 0x4000, three pages.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(r_record.mapped) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(r_record.mapped) + r_record.memorySize + kPage - 1) & ~(kPage - 1);
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

bool VulkanAllocator::init() {
  VulkanContext& ctx = vk::context();
  m_device = ctx.device;
  m_memory = ctx.memoryProperties;
  m_usage = 0;
  m_bytesThisFrame = 0;
  m_commandsThisFrame = 0;
  m_lastEarlySubmit = 0;
  // The budget is the largest device-local heap (there is no budget query in core Vulkan).
  m_heapSize = 0;
  for (uint32_t i = 0; i < m_memory.memoryHeapCount; ++i)
    if (m_memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
      m_heapSize = std::max<uint64_t>(m_heapSize, m_memory.memoryHeaps[i].size);
  const uint64_t kFallback = 4ull << 30;
  uint64_t budget = m_heapSize ? m_heapSize : kFallback;
  // Half of the 90 percent that budget() reports, so 45 percent of the heap: about 3.6 GiB of 8
  // GiB. residencyCheck() commits early once the records used by one submission pass it.
  m_residencyLimit = budget / 10 * 9 / 2;
  // A CPU device works directly in ordinary host pages, so page size and page faults affect its
  // rendering; on other devices the madvise hints are left out.
  m_hugePages = ctx.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
  return true;
}

// Nothing here waits on the fence, so the GPU must be idle before the call. The order matters: the
// deferred queue, the live records and the shared blocks all need m_device, which is therefore
// cleared last.
void VulkanAllocator::shutdown() {
  // Records still referenced by objects that outlive the device: destroy their Vulkan parts
  // now and leave the records (without handles) to their owners.
  for (Deferred& entry : m_deferred) {
    if (entry.record) destroyRecord(entry.record);
    if (entry.handle) destroyObject(entry.type, entry.handle);
  }
  m_deferred.clear();
  while (m_live) {
    VulkanAllocation* record = m_live;
    // Unlinking moves m_live on to the next record, which is what ends the loop. It also clears
    // the record's links, so a later destroyRecord() finds it unlinked and leaves the list alone.
    unlinkLive(record);
    if (record->buffer) vkDestroyBuffer(m_device, record->buffer, nullptr);
    if (record->image && !record->external) vkDestroyImage(m_device, record->image, nullptr);
    freeMemory(*record);
    // With its handles cleared, the record can still be dropped by its owner later:
    // destroyRecord() then skips the Vulkan calls and just deletes it.
    record->buffer = VK_NULL_HANDLE;
    record->image = VK_NULL_HANDLE;
    record->mapped = nullptr;
  }
  m_evictable.clear();
  // freeMemory() keeps the last empty block of each kind, so those blocks are still here to be
  // freed.
  for (VulkanMemoryBlock* block : m_blocks) {
    vkFreeMemory(m_device, block->memory, nullptr);
    delete block;
  }
  m_blocks.clear();
  m_usage = 0;
  m_device = VK_NULL_HANDLE;
}

// The first pass asks for required and preferred properties, the second for the required ones
// alone; within a pass the lowest index wins. For a readback heap, a host-cached type is taken if
// the resource allows one, otherwise a plain coherent type. HEAP_DEFAULT requires nothing, so its
// second pass accepts any type in p_typeBits. On false, r_type is untouched.
bool VulkanAllocator::findMemoryType(uint32_t p_typeBits, HeapType p_heap, uint32_t& r_type) const {
  VkMemoryPropertyFlags required = 0;
  VkMemoryPropertyFlags preferred = 0;
  switch (p_heap) {
    case HEAP_DEFAULT:
      preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
      break;
    case HEAP_UPLOAD:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      break;
    case HEAP_READBACK:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
      break;
  }
  for (int pass = 0; pass < 2; ++pass) {
    VkMemoryPropertyFlags wanted = required | (pass == 0 ? preferred : 0);
    for (uint32_t i = 0; i < m_memory.memoryTypeCount; ++i) {
      if (!(p_typeBits & (1u << i))) continue;
      if ((m_memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
        r_type = i;
        return true;
      }
    }
  }
  return false;
}

// Fills in the memory fields of the record but does not bind; the caller binds. On failure the
// record's memory fields stay unset and anything allocated on the way is freed, so a retry can
// start from the same record.
VkResult VulkanAllocator::allocateMemory(VulkanAllocation& p_record, const VkMemoryRequirements& p_requirements,
                                         HeapType p_heap, bool p_dedicated, bool p_image) {
  uint32_t type = 0;
  // This code stands for "no memory type fits"; finish() turns it into its own error message.
  if (!findMemoryType(p_requirements.memoryTypeBits, p_heap, type)) return VK_ERROR_FORMAT_NOT_SUPPORTED;
  // Taken from the chosen type, not from the heap asked for: a HEAP_DEFAULT resource is mapped as
  // well when its device-local type happens to be host-visible.
  const bool hostVisible = m_memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  // Anything above half a block gets its own memory, because a shared block could hold no second
  // resource of that size.
  if (p_dedicated || p_requirements.size > kBlockSize / 2) {
    VkMemoryDedicatedAllocateInfo dedicated{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO};
    // Vulkan allows at most one of these two to be set, which holds because a record has either an
    // image or a buffer.
    dedicated.image = p_record.image;
    dedicated.buffer = p_record.buffer;
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.pNext = &dedicated;
    info.allocationSize = p_requirements.size;
    info.memoryTypeIndex = type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkResult result = vkAllocateMemory(m_device, &info, nullptr, &memory);
    if (result != VK_SUCCESS) return result;
    void* mapped = nullptr;
    if (hostVisible) {
      // The mapping lasts as long as the memory; vkFreeMemory unmaps it implicitly, so there is no
      // unmap call anywhere.
      result = vkMapMemory(m_device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
      if (result != VK_SUCCESS) {
        vkFreeMemory(m_device, memory, nullptr);
        return result;
      }
    }
    if (m_hugePages) adviseHugePages(mapped, p_requirements.size);
    p_record.memory = memory;
    p_record.memoryOffset = 0;
    p_record.memorySize = p_requirements.size;
    p_record.block = nullptr;
    p_record.mapped = static_cast<uint8_t*>(mapped);
    m_usage += p_requirements.size;
    return VK_SUCCESS;
  }

  // A range of a shared block of the same memory type and resource kind.
  for (VulkanMemoryBlock* block : m_blocks) {
    // Buffers and images are kept in separate blocks, so a buffer never lies next to an optimally
    // tiled image, where Vulkan's bufferImageGranularity would demand extra spacing.
    if (block->memoryType != type || block->forImages != p_image) continue;
    uint64_t offset = 0;
    if (block->space.allocate(p_requirements.size, p_requirements.alignment, offset)) {
      p_record.memory = block->memory;
      p_record.memoryOffset = offset;
      p_record.memorySize = p_requirements.size;
      p_record.block = block;
      p_record.mapped = block->mapped ? block->mapped + offset : nullptr;
      return VK_SUCCESS;
    }
  }
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = kBlockSize;
  info.memoryTypeIndex = type;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkResult result = vkAllocateMemory(m_device, &info, nullptr, &memory);
  if (result != VK_SUCCESS) return result;
  void* mapped = nullptr;
  if (hostVisible) {
    result = vkMapMemory(m_device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    if (result != VK_SUCCESS) {
      vkFreeMemory(m_device, memory, nullptr);
      return result;
    }
  }
  if (m_hugePages) adviseHugePages(mapped, kBlockSize);
  VulkanMemoryBlock* block = new VulkanMemoryBlock();
  block->memory = memory;
  block->memoryType = type;
  block->forImages = p_image;
  block->mapped = static_cast<uint8_t*>(mapped);
  block->space = VirtualBlock(kBlockSize);
  m_blocks.push_back(block);
  // Usage counts the whole block at once. Ranges handed out from it later add nothing, and freeing
  // them takes nothing off until the block itself is freed.
  m_usage += kBlockSize;
  uint64_t offset = 0;
  block->space.allocate(p_requirements.size, p_requirements.alignment, offset);
  p_record.memory = memory;
  p_record.memoryOffset = offset;
  p_record.memorySize = p_requirements.size;
  p_record.block = block;
  p_record.mapped = block->mapped ? block->mapped + offset : nullptr;
  return VK_SUCCESS;
}

// Clears the memory handle at the end, so a second call, or a call after a failed allocation, does
// nothing. The caller must make sure the GPU no longer uses the range, as it can be handed out
// again immediately.
void VulkanAllocator::freeMemory(VulkanAllocation& p_record) {
  if (!p_record.memory) return;
  if (p_record.block) {
    VulkanMemoryBlock* block = p_record.block;
    block->space.free(p_record.memoryOffset);
    // An empty block goes back to the driver unless it is the last of its kind.
    if (block->space.empty()) {
      size_t sameKind = 0;
      for (VulkanMemoryBlock* other : m_blocks)
        if (other->memoryType == block->memoryType && other->forImages == block->forImages) ++sameKind;
      // The count includes this block, so above 1 means another of its kind remains. Keeping the
      // last one avoids a driver allocation each time a single small resource is freed and created
      // again.
      if (sameKind > 1) {
        m_blocks.erase(std::find(m_blocks.begin(), m_blocks.end(), block));
        vkFreeMemory(m_device, block->memory, nullptr);
        m_usage -= kBlockSize;
        delete block;
      }
    }
  } else {
    vkFreeMemory(m_device, p_record.memory, nullptr);
    m_usage -= p_record.memorySize;
  }
  p_record.memory = VK_NULL_HANDLE;
  p_record.block = nullptr;
  p_record.mapped = nullptr;
}

// The record is not yet in the live list or the deferred queue, so the collecting done here to
// gain memory cannot touch it.
VkResult VulkanAllocator::tryAllocate(VulkanAllocation& p_record, const VkMemoryRequirements& p_requirements,
                                      HeapType p_heap, bool p_dedicated, bool p_image) {
  VulkanContext& ctx = vk::context();
  // No memory of a heap holds more than the heap: such a resource fails at once, without
  // evicting or waiting for anything.
  uint32_t type = 0;
  if (findMemoryType(p_requirements.memoryTypeBits, p_heap, type) &&
      p_requirements.size > m_memory.memoryHeaps[m_memory.memoryTypes[type].heapIndex].size)
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  // With an 8 GiB heap, 7.5 GiB in use and 1 GiB wanted, makeRoom() is asked for 0.5 GiB; a
  // negative amount returns at once. Its result is not checked, because the driver decides whether
  // the allocation fits.
  if (p_heap == HEAP_DEFAULT) {
    // Make room for what would pass the budget, then try; when memory runs out, make room
    // for the whole resource and try once more.
    makeRoom(static_cast<int64_t>(m_usage + p_requirements.size) - static_cast<int64_t>(m_heapSize));
    VkResult result = allocateMemory(p_record, p_requirements, p_heap, p_dedicated, p_image);
    if (result == VK_ERROR_OUT_OF_DEVICE_MEMORY || result == VK_ERROR_OUT_OF_HOST_MEMORY) {
      makeRoom(static_cast<int64_t>(p_requirements.size));
      result = allocateMemory(p_record, p_requirements, p_heap, p_dedicated, p_image);
    }
    return result;
  }
  VkResult result = allocateMemory(p_record, p_requirements, p_heap, p_dedicated, p_image);
  // nextValue() belongs to the submission still being recorded, so one less is the last value
  // actually submitted. Waiting for nextValue() itself would wait for work not yet handed to the
  // GPU.
  if (result == VK_ERROR_OUT_OF_DEVICE_MEMORY || result == VK_ERROR_OUT_OF_HOST_MEMORY) {
    // Wait for the last submission and take back what it released.
    ctx.fence.wait(ctx.fence.nextValue() - 1);
    collect();
    result = allocateMemory(p_record, p_requirements, p_heap, p_dedicated, p_image);
  }
  return result;
}

// Takes over the record in both cases. On failure it destroys the handle, deletes the record and
// returns an empty reference, so the caller must already have given back the memory and must not
// touch the record afterwards.
AllocationRef VulkanAllocator::finish(VulkanAllocation* p_record, VkResult p_result, const char* p_function) {
  if (p_result != VK_SUCCESS) {
    if (p_record->buffer) vkDestroyBuffer(m_device, p_record->buffer, nullptr);
    if (p_record->image) vkDestroyImage(m_device, p_record->image, nullptr);
    delete p_record;
    if (p_result == VK_ERROR_OUT_OF_DEVICE_MEMORY || p_result == VK_ERROR_OUT_OF_HOST_MEMORY) {
      CPR_ERROR(ERROR_ALLOC_OUT_OF_MEMORY, p_function, "resource allocation failed (out of memory)");
    } else if (p_result == VK_ERROR_DEVICE_LOST) {
      CPR_ERROR(ERROR_ALLOC_DEVICE_LOST, p_function, "resource allocation failed (device removed/hung/reset)");
      vk::markDeviceLost(p_result);
    } else if (p_result == VK_ERROR_FORMAT_NOT_SUPPORTED) {
      CPR_ERROR(ERROR_ALLOC_NO_MEMORY_TYPE, p_function, "resource allocation failed (no suitable memory type)");
    } else {
      CPR_ERRORF(ERROR_ALLOC_FAILED, p_function, "resource allocation failed (0x%X)", static_cast<uint32_t>(p_result));
    }
    return AllocationRef();
  }
  linkLive(p_record);
  // Read here, so callers have to set residencyManaged before calling finish().
  if (p_record->residencyManaged) {
    p_record->evictableIndex = static_cast<uint32_t>(m_evictable.size());
    m_evictable.push_back(p_record);
  }
  // Only default-heap resources are announced, matching the test in destroyRecord(), so that
  // creation and release notices pair up.
  if (p_record->heapType == HEAP_DEFAULT) currentCallback().onResourceCreated(p_record->handleValue(), p_record->size);
  // The record starts with a count of 1, which becomes the returned reference; adding another
  // would keep it from ever reaching zero.
  return AllocationRef::adopt(p_record);
}

AllocationRef VulkanAllocator::allocateBuffer(VkDeviceSize p_size, HeapType p_heap, uint32_t p_initialState,
                                              VkBufferUsageFlags p_usage, bool p_evictable) {
  const char* kFunction = "cpr::VulkanAllocator::allocateBuffer";
  // Upload and readback buffers have one fixed state, as in Direct3D 12, so the caller's state is
  // replaced. This is why allocateStagingFor() can pass the common state.
  if (p_heap == HEAP_READBACK) p_initialState = RESOURCE_STATE_COPY_DEST;
  if (p_heap == HEAP_UPLOAD) p_initialState = RESOURCE_STATE_GENERIC_READ;
  bool evictable = p_evictable && p_heap == HEAP_DEFAULT;

  VulkanAllocation* record = new VulkanAllocation();
  record->heapType = p_heap;
  record->creationState = p_initialState;
  record->currentState = p_initialState;
  record->size = p_size;
  record->bufferUsage = p_usage | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Vulkan forbids buffers of size 0, so one byte is created while the record keeps the requested
  // size of 0.
  info.size = p_size ? p_size : 1;
  info.usage = record->bufferUsage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VkResult result = vkCreateBuffer(m_device, &info, nullptr, &record->buffer);
  if (result != VK_SUCCESS) {
    // The handle is reset so that finish() does not try to destroy a buffer that was never
    // created.
    record->buffer = VK_NULL_HANDLE;
    return finish(record, result, kFunction);
  }
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(m_device, record->buffer, &requirements);
  bool dedicated = evictable || (p_usage & VK_BUFFER_USAGE_STORAGE_BUFFER_BIT && p_heap == HEAP_DEFAULT &&
                                 requirements.size >= kDedicatedThreshold);
  result = tryAllocate(*record, requirements, p_heap, dedicated, false);
  if (result == VK_SUCCESS) result = vkBindBufferMemory(m_device, record->buffer, record->memory, record->memoryOffset);
  // Covers a failed bind, where memory was already assigned; when the allocation itself failed
  // there is nothing to free and the call returns at once.
  if (result != VK_SUCCESS) freeMemory(*record);
  record->residencyManaged = evictable ? 1 : 0;
  return finish(record, result, kFunction);
}

AllocationRef VulkanAllocator::allocateImage(const VkImageCreateInfo& p_info, uint32_t p_initialState,
                                             bool p_evictable) {
  const char* kFunction = "cpr::VulkanAllocator::allocateImage";
  VulkanAllocation* record = new VulkanAllocation();
  record->heapType = HEAP_DEFAULT;
  record->creationState = p_initialState;
  record->currentState = p_initialState;
  record->format = p_info.format;
  record->aspects = vk::formatAspects(p_info.format);
  record->extent = p_info.extent;
  record->mipLevels = p_info.mipLevels;
  record->arrayLayers = p_info.arrayLayers;
  record->samples = p_info.samples ? static_cast<uint32_t>(p_info.samples) : 1;
  record->imageType = p_info.imageType;
  record->imageUsage = p_info.usage;
  VkImageCreateInfo info = p_info;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkResult result = vkCreateImage(m_device, &info, nullptr, &record->image);
  if (result != VK_SUCCESS) {
    record->image = VK_NULL_HANDLE;
    return finish(record, result, kFunction);
  }
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(m_device, record->image, &requirements);
  // An image's size is what the driver requires, including its padding, whereas allocateBuffer()
  // records the size the caller asked for.
  record->size = requirements.size;
  const VkImageUsageFlags kTargets = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                     VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
  // Render targets, depth targets and storage images get dedicated memory whatever their size;
  // other images only when evictable or large. faultInTarget() relies on this, as it skips records
  // in shared blocks.
  bool dedicated = p_evictable || (p_info.usage & kTargets) || requirements.size >= kDedicatedThreshold;
  result = tryAllocate(*record, requirements, HEAP_DEFAULT, dedicated, true);
  if (result == VK_SUCCESS) result = vkBindImageMemory(m_device, record->image, record->memory, record->memoryOffset);
  if (result != VK_SUCCESS) freeMemory(*record);
  record->residencyManaged = p_evictable ? 1 : 0;
  AllocationRef ref = finish(record, result, kFunction);
  if (ref) {
    // Give the new image the layout of its state: its contents start undefined.
    VkCommandBuffer commands = vk::commandBuffer();
    // A layout transition like this one may not be recorded inside a rendering scope, so an open
    // one is closed first.
    vk::context().commandList.closeRendering();
    VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    // A new image has no earlier work to wait for, so the source side is empty; only later uses
    // have to wait for the layout change.
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
    barrier.srcAccessMask = VK_ACCESS_2_NONE;
    barrier.dstStageMask = vk::stageMaskOf(p_initialState);
    barrier.dstAccessMask = vk::accessMaskOf(p_initialState);
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = vk::imageLayoutOf(p_initialState, record->aspects);
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = record->image;
    barrier.subresourceRange = {record->aspects, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(commands, &dependency);
    noteUsed(record);
  }
  return ref;
}

// Lays out p_count subresources from p_first one after another and returns the bytes they take,
// padding included; r_regions may be null when only the size is wanted. Offsets are aligned in
// absolute terms, so a size computed with base 0 also holds for another base only if that base is
// a multiple of 16. A format without a block size returns 0 and writes no regions.
uint64_t VulkanAllocator::copyableSize(const VulkanAllocation& p_image, uint32_t p_first, uint32_t p_count,
                                       uint64_t p_baseOffset, VkBufferImageCopy* r_regions) const {
  vk::FormatBlock block = vk::formatBlock(p_image.format);
  if (block.bytes == 0) return 0;
  uint32_t mips = p_image.mipLevels ? p_image.mipLevels : 1;
  bool volume = p_image.imageType == VK_IMAGE_TYPE_3D;
  uint64_t offset = p_baseOffset;
  for (uint32_t i = 0; i < p_count; ++i) {
    uint32_t subresource = p_first + i;
    // Subresources count mips first, then layers: with 4 mips, number 6 is mip 2 of layer 1.
    uint32_t mip = subresource % mips;
    uint32_t layer = subresource / mips;
    uint32_t width = std::max(1u, p_image.extent.width >> mip);
    uint32_t height = std::max(1u, p_image.extent.height >> mip);
    uint32_t depth = volume ? std::max(1u, p_image.extent.depth >> mip) : 1;
    // Partial blocks count as whole ones. With 4x4 blocks of 8 bytes, a 10x10 mip takes 3 x 3
    // blocks, 72 bytes; the 5x5 mip after it starts at 80 and takes 2 x 2 blocks, 32 bytes, so
    // both together need 112.
    uint64_t rowBytes = uint64_t((width + block.width - 1) / block.width) * block.bytes;
    uint64_t rows = (height + block.height - 1) / block.height;
    offset = alignUp(offset, 16);
    if (r_regions) {
      VkBufferImageCopy& region = r_regions[i];
      region = VkBufferImageCopy{};
      region.bufferOffset = offset;
      region.bufferRowLength = 0;    // tightly packed
      region.bufferImageHeight = 0;
      // A buffer copy region must name a single aspect, so an image with both depth and stencil is
      // copied by its depth alone.
      region.imageSubresource.aspectMask =
          (p_image.aspects & VK_IMAGE_ASPECT_DEPTH_BIT) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
      region.imageSubresource.mipLevel = mip;
      region.imageSubresource.baseArrayLayer = volume ? 0 : layer;
      region.imageSubresource.layerCount = 1;
      region.imageExtent = {width, height, depth};
    }
    offset += rowBytes * rows * depth;
  }
  return offset - p_baseOffset;
}

// Usage 0 is enough because allocateBuffer() adds both transfer bits. The layout starts at offset
// 0, so copy regions for this buffer should be built with the same range and base 0.
AllocationRef VulkanAllocator::allocateStagingFor(const VulkanAllocation& p_image, HeapType p_heap, uint32_t p_first,
                                                  uint32_t p_count) {
  uint64_t size = copyableSize(p_image, p_first, p_count, 0);
  return allocateBuffer(size, p_heap, RESOURCE_STATE_COMMON, 0, false);
}

void VulkanAllocator::linkLive(VulkanAllocation* p_record) {
  p_record->livePrev = nullptr;
  p_record->liveNext = m_live;
  if (m_live) m_live->livePrev = p_record;
  m_live = p_record;
  ++m_liveCount;
}

// A record without a predecessor that is not the head is in no list, so unlinking twice is
// harmless and does not lower the count a second time.
void VulkanAllocator::unlinkLive(VulkanAllocation* p_record) {
  if (p_record->livePrev)
    p_record->livePrev->liveNext = p_record->liveNext;
  else if (m_live == p_record)
    m_live = p_record->liveNext;
  else
    return;  // not linked (already unlinked at shutdown)
  if (p_record->liveNext) p_record->liveNext->livePrev = p_record->livePrev;
  p_record->liveNext = p_record->livePrev = nullptr;
  --m_liveCount;
}

// Constant time: the last record moves into the gap and its index is updated, so the list's order
// is not kept. The check on entry also covers records that were never listed and stale indices
// left after shutdown() emptied the list.
void VulkanAllocator::removeEvictable(VulkanAllocation* p_record) {
  uint32_t index = p_record->evictableIndex;
  if (index >= m_evictable.size() || m_evictable[index] != p_record) return;
  m_evictable[index] = m_evictable.back();
  m_evictable[index]->evictableIndex = index;
  m_evictable.pop_back();
  // Must come last: when the record is itself the last entry, the lines above have just written
  // its old index back.
  p_record->evictableIndex = UINT32_MAX;
}

// Frees the record whatever its reference count, so the GPU must be done with it and no reference
// may remain.
void VulkanAllocator::destroyRecord(VulkanAllocation* p_record) {
  removeEvictable(p_record);
  unlinkLive(p_record);
  if (m_device && (p_record->buffer || (p_record->image && !p_record->external))) {
    // The notice goes out while the handle is still set, since handleValue() reads it.
    if (p_record->heapType == HEAP_DEFAULT) currentCallback().onResourceReleased(p_record->handleValue());
    if (p_record->buffer) vkDestroyBuffer(m_device, p_record->buffer, nullptr);
    if (p_record->image) vkDestroyImage(m_device, p_record->image, nullptr);
    freeMemory(*p_record);
  }
  delete p_record;
}

void VulkanAllocator::release(VulkanAllocation* p_record) {
  if (!p_record) return;
  // External images, and records whose device is gone, need no waiting.
  if (p_record->external || !m_device) {
    releaseNow(p_record);
    return;
  }
  // The commands being recorded may still use the resource, so it waits for their submission, not
  // just for the last one sent. If nextValue() is 42, the record is destroyed once 42 has
  // completed.
  m_deferred.push_back({VK_OBJECT_TYPE_UNKNOWN, 0, p_record, vk::context().fence.nextValue()});
}

void VulkanAllocator::releaseNow(VulkanAllocation* p_record) {
  if (!p_record) return;
  if (p_record->external) {
    delete p_record;
    return;
  }
  destroyRecord(p_record);
}

// For objects without a record, such as views and pipelines. Null handles are ignored, and after
// shutdown() the call does nothing.
void VulkanAllocator::releaseDeferred(VkObjectType p_type, uint64_t p_handle) {
  if (!p_handle) return;
  if (!m_device) return;
  m_deferred.push_back({p_type, p_handle, nullptr, vk::context().fence.nextValue()});
}

// A type needs a case here before it can be passed to releaseDeferred(); an unlisted one is
// reported as released but no destroy call is made.
void VulkanAllocator::destroyObject(VkObjectType p_type, uint64_t p_handle) {
  currentCallback().onResourceReleased(p_handle);
  switch (p_type) {
    case VK_OBJECT_TYPE_PIPELINE:
      vkDestroyPipeline(m_device, reinterpret_cast<VkPipeline>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_PIPELINE_LAYOUT:
      vkDestroyPipelineLayout(m_device, reinterpret_cast<VkPipelineLayout>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT:
      vkDestroyDescriptorSetLayout(m_device, reinterpret_cast<VkDescriptorSetLayout>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_DESCRIPTOR_POOL:
      vkDestroyDescriptorPool(m_device, reinterpret_cast<VkDescriptorPool>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_IMAGE_VIEW:
      vkDestroyImageView(m_device, reinterpret_cast<VkImageView>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_BUFFER_VIEW:
      vkDestroyBufferView(m_device, reinterpret_cast<VkBufferView>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_SAMPLER:
      vkDestroySampler(m_device, reinterpret_cast<VkSampler>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_QUERY_POOL:
      vkDestroyQueryPool(m_device, reinterpret_cast<VkQueryPool>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_SHADER_MODULE:
      vkDestroyShaderModule(m_device, reinterpret_cast<VkShaderModule>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_BUFFER:
      vkDestroyBuffer(m_device, reinterpret_cast<VkBuffer>(p_handle), nullptr);
      break;
    case VK_OBJECT_TYPE_IMAGE:
      vkDestroyImage(m_device, reinterpret_cast<VkImage>(p_handle), nullptr);
      break;
    default:
      break;
  }
}

void VulkanAllocator::collect() {
  if (m_deferred.empty()) return;
  uint64_t completed = vk::context().fence.completedValue();
  size_t kept = 0;
  // Completed entries are released in queue order; the others keep their order.
  for (size_t i = 0; i < m_deferred.size(); ++i) {
    Deferred entry = m_deferred[i];
    // Kept entries slide down over the released ones. With fence values 5, 6, 7 and 6 completed,
    // the first two are destroyed and 7 moves to slot 0.
    if (entry.fenceValue <= completed) {
      if (entry.record) destroyRecord(entry.record);
      if (entry.handle) destroyObject(entry.type, entry.handle);
    } else {
      m_deferred[kept++] = entry;
    }
  }
  m_deferred.resize(kept);
}

void VulkanAllocator::noteUsed(VulkanAllocation* p_record) {
  uint64_t next = vk::context().fence.nextValue();
  // A record's bytes count once per submission however often it is used, because the first use
  // raises its value to next. A pinned record holds UINT64_MAX, which is never below next, so it
  // is not counted.
  if (p_record->residencyManaged && p_record->lastUsedFenceValue < next) {
    p_record->lastUsedFenceValue = next;
    m_bytesThisFrame += p_record->size;
  }
}

// Returns the bytes by which usage fell, which may be less than asked. Ranges freed inside a
// shared block do not show in it unless the whole block is given back.
uint64_t VulkanAllocator::makeRoom(int64_t p_needed) {
  // Device memory cannot be evicted in Vulkan; what can be done is to let in-flight
  // submissions finish and destroy what they were holding back.
  if (p_needed <= 0) return 0;
  VulkanContext& ctx = vk::context();
  uint64_t before = m_usage;
  collect();
  while (static_cast<int64_t>(before - std::min(before, m_usage)) < p_needed && !m_deferred.empty()) {
    uint64_t completed = ctx.fence.completedValue();
    // Waits for one submission at a time and stops as soon as enough is free. With next 10 and
    // completed 7 it waits for 8, then 9, and then stops, because 10 has not been submitted and
    // waiting for it could not end.
    if (completed + 1 >= ctx.fence.nextValue()) break;  // nothing in flight
    if (!ctx.fence.wait(completed + 1)) break;
    collect();
  }
  return before > m_usage ? before - m_usage : 0;
}

bool VulkanAllocator::makeResidentForSubmit() {
  // Every record stays resident; the per-frame counts start again.
  m_bytesThisFrame = 0;
  m_commandsThisFrame = 0;
  return true;
}

void VulkanAllocator::residencyCheck() {
  ++m_commandsThisFrame;
  // Exactly reaching the byte limit does not commit yet, while reaching the command count does.
  // The counts are not reset here but in makeResidentForSubmit().
  if (m_bytesThisFrame <= m_residencyLimit && m_commandsThisFrame < kCommandsPerSubmission) return;
  m_lastEarlySubmit = vk::commit(m_lastEarlySubmit, nullptr);
}

void VulkanAllocator::budget(uint64_t& r_budget, uint64_t& r_usage) const {
  uint64_t heap = m_heapSize ? m_heapSize : (4ull << 30);
  // Dividing before multiplying keeps the product small at the cost of a few bytes of rounding.
  // The fallback heap size must match the one in init(), or the reported budget and the
  // early-commit limit would drift apart.
  r_budget = heap / 10 * 9;
  r_usage = m_usage;
}

}  // namespace cpr
