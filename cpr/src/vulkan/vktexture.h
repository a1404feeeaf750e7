// The Vulkan half of cpr::Texture: the VkImage with its memory, the shader view, the texture's
// own sampler, uploads of initial texels and of mapped subresources, copies from textures
// and buffers, and binding into the stage slots.
//
// Images: 2D, 2D array (layers = depth), cube (six layers, cube-compatible) or 3D (3D render
// targets are 2D-array compatible so single slices can be attached). sRGB textures that shaders
// write (load/store or mip generation) are created with a mutable format so that storage views
// can use the linear form. Subresources are numbered as in Direct3D 12: mip + slice x mips.
// Depth textures start in the depth-read state, all others in the common state; copies return
// the image to the state it was in.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vulkan/vkallocation.h"
#include "vulkan/vkdescriptorpool.h"
#include "vulkan/vkheaders.h"
#include "vulkan/vksampler.h"

namespace cpr {

struct SamplerDesc;
struct TextureDesc;
struct TextureData;
struct TextureMapping;
class VulkanBuffer;

class VulkanTexture {
 public:
  // Textures above this size, and targets, are evictable and get memory of their own.
  static constexpr uint64_t kEvictableThreshold = 0x400000;

  VulkanTexture() = default;
  ~VulkanTexture() { onDestroy(); }
  VulkanTexture(const VulkanTexture&) = delete;
  VulkanTexture& operator=(const VulkanTexture&) = delete;
  VulkanTexture(VulkanTexture&& p_other) noexcept;
  VulkanTexture& operator=(VulkanTexture&& p_other) noexcept;

  // Creates the image, uploads the slices that have texels (p_count records) and makes the
  // view. Reports and fails when the device cannot make the image.
  bool onCreate(const TextureDesc& p_desc, const TextureData* p_data, uint32_t p_count);
  // The texture's own sampler; linear filters fall back to point for unfilterable formats.
  bool createSampler(const SamplerDesc& p_desc);
  void onDestroy();
  bool valid() const { return m_allocation && m_allocation->image; }

  void bind(const SlotBinding& p_binding) const;
  static void unbind(const SlotBinding& p_binding);

  // Upload memory for one subresource; false when a mapping is open or the subresource does
  // not exist.
  bool map(uint32_t p_mip, uint32_t p_slice, TextureMapping& r_mapping);
  // Copies the mapped memory into the subresource mapped before (the same mip and slice).
  bool unmap(uint32_t p_mip, uint32_t p_slice);

  bool copyFromTexture(const VulkanTexture& p_source);
  // p_rowPitch: bytes of a row of texels in the buffer (x4 for a row of blocks). Refuses
  // regions that the buffer does not hold or that lie outside the subresource.
  bool copyFromBuffer(const VulkanBuffer& p_buffer, uint32_t p_x, uint32_t p_y, uint32_t p_z, uint32_t p_width,
                      uint32_t p_height, uint32_t p_depth, uint32_t p_rowPitch, uint32_t p_mip, uint32_t p_slice,
                      uint64_t p_bufferOffset);
  bool generateMipmaps();

  const AllocationRef& allocation() const { return m_allocation; }
  VkImage image() const { return m_allocation ? m_allocation->image : VK_NULL_HANDLE; }
  VkImageView view() const { return m_view; }
  const VulkanSampler& sampler() const { return m_sampler; }
  int32_t globalIndex() const { return m_globalIndex; }
  // The image type of the description (TEXTURE_2D ...), kept for the back end's own checks.
  uint8_t type() const { return m_type; }

 private:
  AllocationRef m_allocation;
  VkImageView m_view = VK_NULL_HANDLE;
  VulkanSampler m_sampler;
  bool m_linearFilter = true;  // the format can be filtered linearly
  AllocationRef m_mapUpload;   // of a pending map
  uint32_t m_mapSubresource = 0;
  int32_t m_globalIndex = -1;
  uint8_t m_type = 0;
};

namespace vk {

// An image view of one kind over part of an allocation's image, with its usage stated (the
// image may have usages the view format does not support). Null on failure.
VkImageView createImageView(const VulkanAllocation& p_image, VkImageViewType p_type, VkFormat p_format,
                              VkImageUsageFlags p_usage, uint32_t p_baseMip, uint32_t p_mipCount,
                              uint32_t p_baseLayer, uint32_t p_layerCount,
                              VkComponentMapping p_components = VkComponentMapping{});
// Queues a view for destruction after the GPU has finished with it.
void releaseImageView(VkImageView& r_view);

// Copies a box of one subresource (mip, layer) into r_bytes, tightly packed in texel blocks,
// rows from the top of the image, and waits for the GPU. Multisampled colour images are
// resolved first. Depth is read from depth/stencil images (24-bit depth in the low bits of
// 32, the other 8 bits zero). VK_SUCCESS, or the failure (also for regions outside the
// subresource and multisampled depth, VK_ERROR_FORMAT_NOT_SUPPORTED).
VkResult readImage(VulkanAllocation& p_image, uint32_t p_mip, uint32_t p_layer, VkOffset3D p_offset,
                     VkExtent3D p_extent, std::vector<uint8_t>& r_bytes);

}  // namespace vk

}  // namespace cpr
