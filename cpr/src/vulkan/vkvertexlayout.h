// The Vulkan half of cpr::VertexLayout: counted references to the index buffer and up to
// sixteen vertex buffers with their sizes, and the index type. The vertex input state itself
// (attribute formats, locations = designators, dynamic strides) is built from the description
// when the layout is made current.
#pragma once

#include <cstdint>

#include "vulkan/vkallocation.h"
#include "vulkan/vkheaders.h"

namespace cpr {

struct VertexLayoutDesc;
class Buffer;

struct VulkanVertexLayout {
  static constexpr uint32_t kBuffers = 16;

  AllocationRef indexBuffer;
  uint64_t indexBufferSize = 0;
  VkIndexType indexType = VK_INDEX_TYPE_NONE_KHR;  // none without an index format
  uint16_t vertexBufferCount = 0;
  AllocationRef vertexBuffers[kBuffers];
  uint64_t vertexBufferSizes[kBuffers] = {};

  // Takes references to the buffers; always succeeds.
  bool onCreate(const VertexLayoutDesc& p_desc, const Buffer* p_indexBuffer, const Buffer* const* p_vertexBuffers,
                uint32_t p_count);
  void onDestroy();
};

namespace vk {

// The vertex attribute format (VK_FORMAT_UNDEFINED for 0 and out of range).
VkFormat attribFormatOf(uint32_t p_format);

}  // namespace vk

}  // namespace cpr
