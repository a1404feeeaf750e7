// The Vulkan half of cpr::Buffer: the VkBuffer with its memory, the shader view of
// shader-readable buffers, uploads, copies and mappings through staging buffers.
//
// Usage follows the type bits: vertex, index, indirect; typed shader buffers are uniform texel
// buffers read through a VkBufferView, structured and raw ones storage-buffer ranges; load/store
// buffers are storage (texel) buffers. The resource states are Direct3D 12's (vkallocation.h);
// after a copy the buffer returns to the state it was in.
//
// Uploads go through a staging buffer and a GPU copy even where device memory is host-visible,
// so that an upload lands in order with the GPU work recorded around it; large uploads take
// their staging buffer from the context's upload cache.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "vulkan/vkallocation.h"
#include "vulkan/vkdescriptorpool.h"
#include "vulkan/vkheaders.h"

namespace cpr {

struct BufferDesc;
class UploadBuffer;

class VulkanBuffer {
 public:
  // Buffers above this size, and load/store buffers, get memory of their own.
  static constexpr uint64_t kDedicatedThreshold = 16ull << 20;

  VulkanBuffer() = default;
  ~VulkanBuffer() { onDestroy(); }
  VulkanBuffer(const VulkanBuffer&) = delete;
  VulkanBuffer& operator=(const VulkanBuffer&) = delete;
  VulkanBuffer(VulkanBuffer&& p_other) noexcept;
  VulkanBuffer& operator=(VulkanBuffer&& p_other) noexcept;

  // Allocates, uploads p_desc.data when given and makes the shader view; true when the
  // buffer exists.
  bool onCreate(const BufferDesc& p_desc);
  // Leaves every slot, drops the buffer (freed after the GPU), any staging and the view.
  void onDestroy();

  bool upload(const void* p_data, uint64_t p_count, uint64_t p_offset);
  bool uploadFrom(UploadBuffer& p_source, uint64_t p_count, uint64_t p_offset);
  bool copyFrom(const VulkanBuffer& p_source);
  bool copyRegion(const VulkanBuffer& p_source, uint64_t p_destinationOffset, uint64_t p_sourceOffset,
                  uint64_t p_count);
  // Null when a mapping is open or staging memory cannot be had.
  void* map(uint32_t p_mode);
  bool unmap();
  // The memory's own host address after a wait for the GPU; null when it has none or a
  // mapping is open.
  void* hostMemory();
  bool isMapped() const { return static_cast<bool>(m_staging); }

  // Puts the shader view into a resource slot (shader-readable buffers only).
  void bind(const SlotBinding& p_binding) const;
  static void unbind(const SlotBinding& p_binding) { vk::unbindResourceSlot(p_binding); }

  const AllocationRef& allocation() const { return m_allocation; }
  VkBuffer buffer() const { return m_allocation ? m_allocation->buffer : VK_NULL_HANDLE; }
  const ResourceView& shaderView() const { return m_view; }
  uint64_t size() const { return m_allocation ? m_allocation->size : 0; }
  int32_t globalIndex() const { return m_globalIndex; }

 private:
  AllocationRef m_allocation;
  AllocationRef m_staging;  // of an open mapping
  ResourceView m_view;      // shader-readable buffers
  bool m_writeMapping = false;
  int32_t m_globalIndex = -1;
};

namespace vk {

// Element format of typed views (VK_FORMAT_UNDEFINED for automatic and out of range).
VkFormat bufferFormatOf(uint32_t p_format);

}  // namespace vk

}  // namespace cpr
