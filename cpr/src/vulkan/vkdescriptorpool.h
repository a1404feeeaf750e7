// Long-lived views for shaders: the sampler pool and the per-stage slot tables.
//
// Samplers. Vulkan samplers are device objects with a small global limit, so equal
// descriptions share one VkSampler: the pool hands out counted references (SamplerRef) and
// destroys a sampler, after the GPU has finished with it, when its last reference goes.
// Sampler objects, textures (their own sampler) and the stage slots all hold such references,
// so a sampler destroyed while bound stays valid in its slot until the slot is rebound.
//
// Slots. Each shader stage (0 vertex, 1 hull, 2 domain, 3 geometry, 4 pixel, 5 compute) has 16
// sampler slots and 128 shader-resource slots in the command-list state cache; a binding names
// its stage and slot numbers counted from 1 (0 or a number past the end means "absent" and is
// ignored). A resource slot keeps the view the descriptor is written from and a counted
// reference to the resource behind it. Draw preparation copies the slots into descriptor sets.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vulkan/vkallocation.h"
#include "vulkan/vkheaders.h"

namespace cpr {

struct SamplerPoolEntry;

// A counted reference to a shared sampler.
class SamplerRef {
 public:
  SamplerRef() = default;
  SamplerRef(const SamplerRef& p_other);
  SamplerRef(SamplerRef&& p_other) noexcept;
  SamplerRef& operator=(const SamplerRef& p_other);
  SamplerRef& operator=(SamplerRef&& p_other) noexcept;
  ~SamplerRef() { reset(); }

  void reset();
  VkSampler get() const;
  explicit operator bool() const { return get() != VK_NULL_HANDLE; }
  bool operator==(const SamplerRef& p_other) const { return m_entry == p_other.m_entry; }

 private:
  friend class VulkanSamplerPool;
  SamplerPoolEntry* m_entry = nullptr;
};

struct SamplerPoolEntry {
  VkSamplerCreateInfo info{};
  VkSampler sampler = VK_NULL_HANDLE;
  int32_t refCount = 0;
  bool detached = false;  // the pool was shut down; the entry lives on until its last reference
};

class VulkanSamplerPool {
 public:
  // A sampler for the description (pNext must be null), shared with equal descriptions.
  // Empty with r_result set when the device refuses to create one.
  SamplerRef acquire(const VkSamplerCreateInfo& p_info, VkResult& r_result);
  // Destroys every sampler (the device is idle); references still held become empty.
  void shutdown();
  size_t size() const { return m_entries.size(); }

 private:
  friend class SamplerRef;
  void release(SamplerPoolEntry* p_entry);

  std::vector<SamplerPoolEntry*> m_entries;
};

// The pixel stage: resources bound there go into the pixel-shader-resource state.
constexpr uint32_t kPixelStage = 4;

// Where a shader parameter lives: its stage and its slots counted from 1 (0 = none).
struct SlotBinding {
  uint32_t stage = 0;
  uint32_t resourceSlot = 0;  // 1 to 128
  uint32_t samplerSlot = 0;   // 1 to 16
};

// What a resource slot is filled with.
struct ResourceView {
  VkImageView imageView = VK_NULL_HANDLE;
  VkImageViewType imageViewType = VK_IMAGE_VIEW_TYPE_MAX_ENUM;  // of the image view
  VkBufferView bufferView = VK_NULL_HANDLE;  // typed buffers
  VkDeviceSize offset = 0;                   // raw and structured buffers: the range
  VkDeviceSize range = 0;
};

namespace vk {

// Moves the resource into the state shaders of the stage read it in (pixel or non-pixel
// shader resource), then fills the slot with the view and a reference. Absent slots change
// nothing (and record no transition).
void bindResourceSlot(const SlotBinding& p_binding, const AllocationRef& p_resource, const ResourceView& p_view);
void unbindResourceSlot(const SlotBinding& p_binding);
void bindSamplerSlot(const SlotBinding& p_binding, const SamplerRef& p_sampler);
void unbindSamplerSlot(const SlotBinding& p_binding);
// Empties every resource slot of every stage that holds p_record (its owner is going away).
void removeFromResourceSlots(const VulkanAllocation* p_record);

}  // namespace vk

}  // namespace cpr
