// The counted record of one back-end GPU resource (a VkBuffer or VkImage with its memory),
// through which every back-end object holds its resources, and the small set of operations
// that use such a record on the current command list: state transitions and barriers,
// marking it used by the coming submission, pinning, and dropping a reference.
//
// Resource states keep Direct3D 12's state bits (one bit per way of using a resource, read
// states combine) so that the front end's rules stay as they are; each state maps to a
// Vulkan image layout, access mask and stage mask when a barrier is recorded. A transition
// is skipped when the current state already contains the wanted one.
//
// Records are freed through the allocator: at once (external images, or when the caller
// knows the GPU is done), otherwise after the frame fence has passed the value of the
// submission being recorded when the last reference went away.
#pragma once

#include <cstdint>

#include "vulkan/vkheaders.h"

namespace cpr {

enum ResourceState : uint32_t {
  RESOURCE_STATE_COMMON = 0,
  RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER = 0x1,
  RESOURCE_STATE_INDEX_BUFFER = 0x2,
  RESOURCE_STATE_RENDER_TARGET = 0x4,
  RESOURCE_STATE_UNORDERED_ACCESS = 0x8,
  RESOURCE_STATE_DEPTH_WRITE = 0x10,
  RESOURCE_STATE_DEPTH_READ = 0x20,
  RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE = 0x40,
  RESOURCE_STATE_PIXEL_SHADER_RESOURCE = 0x80,
  RESOURCE_STATE_STREAM_OUT = 0x100,
  RESOURCE_STATE_INDIRECT_ARGUMENT = 0x200,
  RESOURCE_STATE_COPY_DEST = 0x400,
  RESOURCE_STATE_COPY_SOURCE = 0x800,
  RESOURCE_STATE_RESOLVE_DEST = 0x1000,
  RESOURCE_STATE_RESOLVE_SOURCE = 0x2000,
  RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE = 0x400000,
  RESOURCE_STATE_ALL_SHADER_RESOURCE = 0xC0,
  RESOURCE_STATE_GENERIC_READ = 0xAC3,
  // Vulkan presents from a layout of its own, where Direct3D 12 uses the common state.
  RESOURCE_STATE_PRESENT = 0x80000000u,
};

enum HeapType : uint8_t {
  HEAP_DEFAULT = 1,   // device-local
  HEAP_UPLOAD = 2,    // host-visible, written by the CPU, read by the GPU
  HEAP_READBACK = 3,  // host-visible, written by the GPU, read by the CPU
};

struct VulkanMemoryBlock;

struct VulkanAllocation {
  VkBuffer buffer = VK_NULL_HANDLE;  // one of buffer and image is set
  VkImage image = VK_NULL_HANDLE;

  // Memory: a range of a shared block, or a dedicated allocation (block null, offset 0).
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize memoryOffset = 0;
  VkDeviceSize memorySize = 0;
  VulkanMemoryBlock* block = nullptr;
  uint8_t* mapped = nullptr;  // host address of the resource's first byte, for host-visible memory

  uint32_t creationState = 0;  // the state the resource returns to after copies
  uint32_t currentState = 0;   // the state the last recorded barrier left it in
  int32_t refCount = 1;
  uint8_t external = 0;           // wrapped (a swap-chain image): not owned, released at once
  uint8_t residencyManaged = 0;   // large or target resource tracked for the memory budget
  uint8_t resident = 1;
  uint8_t heapType = HEAP_DEFAULT;
  uint8_t faultedIn = 0;           // its memory was faulted in for drawing (faultInTarget)
  uint64_t lastUsedFenceValue = 0;  // UINT64_MAX: pinned
  uint64_t size = 0;                // bytes of the resource

  // What barriers and copies need to know of an image.
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkImageAspectFlags aspects = 0;
  VkExtent3D extent = {0, 0, 0};
  uint32_t mipLevels = 1;
  uint32_t arrayLayers = 1;
  uint32_t samples = 1;
  VkImageType imageType = VK_IMAGE_TYPE_2D;
  VkBufferUsageFlags bufferUsage = 0;
  VkImageUsageFlags imageUsage = 0;

  // The allocator's list of live records (destroyed with the device at shutdown).
  VulkanAllocation* liveNext = nullptr;
  VulkanAllocation* livePrev = nullptr;
  uint32_t evictableIndex = UINT32_MAX;

  bool isImage() const { return image != VK_NULL_HANDLE; }
  // The image or buffer handle as a number (what resource notifications carry).
  uint64_t handleValue() const { return image ? reinterpret_cast<uint64_t>(image) : reinterpret_cast<uint64_t>(buffer); }
};

// A counted reference to a record. Copying adds a reference; dropping the last one hands
// the record to the allocator for deferred release.
class AllocationRef {
 public:
  AllocationRef() = default;
  // Adopts a record whose count already includes this reference (a fresh allocation).
  static AllocationRef adopt(VulkanAllocation* p_record);
  AllocationRef(const AllocationRef& p_other);
  AllocationRef(AllocationRef&& p_other) noexcept;
  AllocationRef& operator=(const AllocationRef& p_other);
  AllocationRef& operator=(AllocationRef&& p_other) noexcept;
  ~AllocationRef() { reset(); }

  // Drops the reference: deferred release at zero.
  void reset();
  // Drops the reference; at zero the record is freed at once (the GPU is known to be done).
  void resetNow();

  VulkanAllocation* get() const { return m_record; }
  VulkanAllocation* operator->() const { return m_record; }
  VulkanAllocation& operator*() const { return *m_record; }
  explicit operator bool() const { return m_record != nullptr; }

 private:
  VulkanAllocation* m_record = nullptr;
};

// Resource-state operations on the command buffer being recorded. All of them do nothing
// for a null record and mark the record used by the coming submission.

namespace vk {

// Brings the whole resource into p_state unless its current state already holds every bit of
// it (for p_state 0: unless it is already 0).
void transitionResource(VkCommandBuffer p_commands, VulkanAllocation* p_record, uint32_t p_state);
// Moves one subresource (mip + layer x mips) from p_before to p_after when they differ. The
// record's state is not changed: the caller restores consistency.
void transitionSubresource(VkCommandBuffer p_commands, VulkanAllocation* p_record, uint32_t p_before,
                           uint32_t p_after, uint32_t p_subresource);
// Orders unordered-access (storage) writes before later storage reads and writes.
void uavBarrier(VkCommandBuffer p_commands, VulkanAllocation* p_record);
// Notes that the coming submission uses the record (residency bookkeeping).
void markUsed(VulkanAllocation* p_record);
// Keeps the record marked used until unpinned (while a global binding set holds it).
void pinResource(VulkanAllocation* p_record);
void unpinResource(VulkanAllocation* p_record);
// Replaces what p_slot holds with a wrapped, not owned image in p_state.
void wrapImage(AllocationRef& p_slot, VkImage p_image, uint32_t p_state, VkFormat p_format, uint32_t p_width,
               uint32_t p_height);

// The layout, access and stages a state stands for (for a resource with these aspects).
VkImageLayout imageLayoutOf(uint32_t p_state, VkImageAspectFlags p_aspects);
VkAccessFlags2 accessMaskOf(uint32_t p_state);
VkPipelineStageFlags2 stageMaskOf(uint32_t p_state);

}  // namespace vk

}  // namespace cpr
