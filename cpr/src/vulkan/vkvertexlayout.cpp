/*
 * Captures what a draw needs from a vertex layout: references to the buffers' allocations, their
 * sizes and the index type. Creation resets the old state first, then copies from the buffer
 * objects, which are not kept themselves.
 */
#include "vulkan/vkvertexlayout.h"

#include "cpr/buffer.h"
#include "cpr/vertexlayout.h"
#include "vulkan/vkbuffer.h"

namespace cpr {

VkFormat vk::attribFormatOf(uint32_t p_format) {
  // The position is the format number, so the order is fixed: 3 gives three 32-bit floats.
  constexpr VkFormat kFormats[] = {
      VK_FORMAT_UNDEFINED,           VK_FORMAT_R32_SFLOAT,          VK_FORMAT_R32G32_SFLOAT,
      VK_FORMAT_R32G32B32_SFLOAT,    VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R16G16_SFLOAT,
      VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16_UNORM,        VK_FORMAT_R16G16B16A16_UNORM,
      VK_FORMAT_R16G16_SNORM,        VK_FORMAT_R16G16B16A16_SNORM,  VK_FORMAT_A2B10G10R10_UNORM_PACK32,
      VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R8G8B8A8_UINT,
  };
  return p_format < sizeof(kFormats) / sizeof(kFormats[0]) ? kFormats[p_format] : VK_FORMAT_UNDEFINED;
}

bool VulkanVertexLayout::onCreate(const VertexLayoutDesc& p_desc, const Buffer* p_indexBuffer,
                                  const Buffer* const* p_vertexBuffers, uint32_t p_count) {
  onDestroy();
  // The index buffer may be null, but each vertex buffer pointer within the count is dereferenced.
  if (p_indexBuffer) {
    indexBuffer = p_indexBuffer->gpu().allocation();
    indexBufferSize = p_indexBuffer->getDesc().size;
  }
  indexType = p_desc.indexFormat == INDEX_FORMAT_16   ? VK_INDEX_TYPE_UINT16
              : p_desc.indexFormat == INDEX_FORMAT_32 ? VK_INDEX_TYPE_UINT32
                                                      : VK_INDEX_TYPE_NONE_KHR;
  // Entries past the sixteenth are ignored: a count of 20 keeps 0 to 15.
  vertexBufferCount = static_cast<uint16_t>(p_count < kBuffers ? p_count : kBuffers);
  for (uint32_t i = 0; i < vertexBufferCount; ++i) {
    vertexBuffers[i] = p_vertexBuffers[i]->gpu().allocation();
    vertexBufferSizes[i] = p_vertexBuffers[i]->getDesc().size;
  }
  return true;
}

void VulkanVertexLayout::onDestroy() {
  indexBuffer.reset();
  indexBufferSize = 0;
  indexType = VK_INDEX_TYPE_NONE_KHR;
  for (uint32_t i = 0; i < kBuffers; ++i) {
    vertexBuffers[i].reset();
    vertexBufferSizes[i] = 0;
  }
  vertexBufferCount = 0;
}

}  // namespace cpr
