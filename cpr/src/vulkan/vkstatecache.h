// What has been set on the current command buffer, so that state is recorded only when it
// changed, and what the command buffer references, so that it stays alive and is counted as
// used by the submission.
//
// Draw preparation sets fields and dirty bits; applyDirtyState() records the dynamic state
// whose bits are set before each draw or dispatch. Colour and depth targets (bit 0x10) are
// not recorded here: they become the dynamic-rendering scope, which its opener begins
// lazily at the first draw and clears the bit. Each commit invalidates the cache, because a
// new command buffer starts with no state at all.
#pragma once

#include <cstdint>

#include "vulkan/vkallocation.h"
#include "vulkan/vkdescriptorpool.h"

namespace cpr {

enum StateDirtyBits : uint32_t {
  STATE_DIRTY_PIPELINE = 0x1,        // the graphics pipeline description changed (draw preparation)
  STATE_DIRTY_COMPUTE = 0x2,         // tested and cleared by dispatch preparation
  STATE_DIRTY_BUFFERS = 0x8,         // vertex and index buffers
  STATE_DIRTY_TARGETS = 0x10,        // colour and depth targets (the rendering scope)
  STATE_DIRTY_VIEWPORT = 0x20,
  STATE_DIRTY_SCISSOR = 0x40,
  STATE_DIRTY_TOPOLOGY = 0x80,
  STATE_DIRTY_BLEND_STENCIL = 0x100,  // blend constants and stencil reference
  STATE_DIRTY_ALL = 0x1FB,
};

struct VulkanStateCache {
  static constexpr uint32_t kStages = 6;
  static constexpr uint32_t kResourceSlots = 128;
  static constexpr uint32_t kSamplerSlots = 16;
  static constexpr uint32_t kTargets = 8;
  static constexpr uint32_t kLoadStoreSlots = 8;
  static constexpr uint32_t kVertexBuffers = 16;

  // A shader-visible resource in a slot: the view the descriptor is written from, and the
  // counted resource behind it.
  struct ResourceSlot {
    AllocationRef resource;
    VkImageView imageView = VK_NULL_HANDLE;
    VkImageViewType imageViewType = VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    VkBufferView bufferView = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;  // buffer range for raw and structured buffers
    VkDeviceSize range = 0;
  };
  struct VertexBuffer {
    AllocationRef buffer;
    VkDeviceSize offset = 0;
    VkDeviceSize stride = 0;
  };
  struct Target {
    AllocationRef resource;
    VkImageView view = VK_NULL_HANDLE;
    // Load/store buffers: a typed view, or the range of a raw or structured one.
    VkBufferView bufferView = VK_NULL_HANDLE;
    VkDeviceSize range = 0;
  };

  VkPipelineLayout graphicsLayout = VK_NULL_HANDLE;
  VkPipelineLayout computeLayout = VK_NULL_HANDLE;

  VkViewport viewport{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
  VkRect2D scissor{{0, 0}, {1, 1}};
  bool scissorEnabled = false;
  Target targets[kTargets];
  uint32_t targetCount = 0;
  Target depth;
  // The rendering area of the bound output: its size and the layers drawn (all slices of
  // layered attachments, or 1).
  uint32_t targetWidth = 0;
  uint32_t targetHeight = 0;
  uint32_t targetLayers = 1;
  Target loadStore[kLoadStoreSlots];
  uint8_t loadStoreMask = 0;
  AllocationRef indexBuffer;
  VkDeviceSize indexOffset = 0;
  VkIndexType indexType = VK_INDEX_TYPE_UINT16;
  VertexBuffer vertexBuffers[kVertexBuffers];
  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  float blendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t stencilReference = 0;
  ResourceSlot resources[kStages][kResourceSlots];
  SamplerRef samplers[kStages][kSamplerSlots];
  AllocationRef accelerationStructures[kStages];
  uint32_t dirty = STATE_DIRTY_ALL;

  // True when p_layout differs from the one in use (the caller then binds it).
  bool setGraphicsLayout(VkPipelineLayout p_layout);
  bool setComputeLayout(VkPipelineLayout p_layout);

  // Records the dynamic state whose bits are set, then clears every bit except the pipeline,
  // compute and target bits, which their own code clears.
  void applyDirtyState(VkCommandBuffer p_commands);
  // Orders storage writes of the load/store attachments selected by the mask before what
  // follows (one barrier for all of them).
  void uavBarriers(VkCommandBuffer p_commands);
  // A new command buffer: every bit dirty, no layouts, and everything still referenced marked
  // used by the coming submission.
  void invalidate();
  // Drops every reference (shutdown).
  void clear();
};

}  // namespace cpr
