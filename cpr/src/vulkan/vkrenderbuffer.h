// The Vulkan half of cpr::RenderBuffer: a 2D image that is only rendered to and copied
// (colour or depth/stencil, optionally multisampled), or a wrapped swap-chain image.
//
// Depth render buffers start in the depth-write state, colour ones in the common state.
// Releasing one first drops it from the targets cached for the command list being recorded,
// so that no later draw renders into it; its memory goes once the GPU has finished.
#pragma once

#include <cstdint>

#include "vulkan/vkallocation.h"
#include "vulkan/vkheaders.h"

namespace cpr {

struct RenderBufferDesc;

class VulkanRenderBuffer {
 public:
  VulkanRenderBuffer() = default;
  ~VulkanRenderBuffer() { onDestroy(); }
  VulkanRenderBuffer(const VulkanRenderBuffer&) = delete;
  VulkanRenderBuffer& operator=(const VulkanRenderBuffer&) = delete;
  VulkanRenderBuffer(VulkanRenderBuffer&& p_other) noexcept = default;
  VulkanRenderBuffer& operator=(VulkanRenderBuffer&& p_other) noexcept;

  // Reports "texture allocation failed" on failure.
  bool onCreate(const RenderBufferDesc& p_desc);
  // Wraps an image that exists already (not owned), in the common state.
  void wrap(VkImage p_image, VkFormat p_format, uint32_t p_width, uint32_t p_height);
  // Colour render target from undefined contents (a fresh swap-chain image).
  void startFromUndefined();
  void onDestroy();

  // Copies the whole surface of p_source, returning both to the states they were in.
  bool copyFrom(const VulkanRenderBuffer& p_source);

  const AllocationRef& allocation() const { return m_allocation; }
  VkImage image() const { return m_allocation ? m_allocation->image : VK_NULL_HANDLE; }

 private:
  AllocationRef m_allocation;
};

namespace vk {

// Empties the colour and depth targets of the command-list state that hold p_record.
void dropCachedTarget(const VulkanAllocation* p_record);

}  // namespace vk

}  // namespace cpr
