#include "vulkan/vkstatecache.h"

#include <algorithm>
#include <cstdint>

#include "vulkan/vkcontext.h"

namespace cpr {

bool VulkanStateCache::setGraphicsLayout(VkPipelineLayout p_layout) {
  if (graphicsLayout == p_layout) return false;
  graphicsLayout = p_layout;
  return true;
}

bool VulkanStateCache::setComputeLayout(VkPipelineLayout p_layout) {
  if (computeLayout == p_layout) return false;
  computeLayout = p_layout;
  return true;
}

void VulkanStateCache::applyDirtyState(VkCommandBuffer p_commands) {
  // A viewport without area (no width or height, as a panel of no size gives) draws nothing.
  // Vulkan wants a positive width and a height: such a viewport is set as one pixel with an
  // empty scissor rectangle.
  const bool noArea = !(viewport.width > 0.0f) || viewport.height == 0.0f;
  if (dirty & STATE_DIRTY_VIEWPORT) {
    const VkViewport pixel{0.0f, 0.0f, 1.0f, 1.0f, viewport.minDepth, viewport.maxDepth};
    vkCmdSetViewport(p_commands, 0, 1, noArea ? &pixel : &viewport);
  }
  if (dirty & (STATE_DIRTY_VIEWPORT | STATE_DIRTY_SCISSOR)) {
    VkRect2D rect = scissor;
    if (noArea) {
      rect = {{0, 0}, {0, 0}};
    } else if (!scissorEnabled) {
      // The viewport as integers: each float truncated before adding. Vulkan viewports may
      // have a negative height (flipped Y); the rectangle covers the same rows.
      float y = viewport.height < 0.0f ? viewport.y + viewport.height : viewport.y;
      float height = viewport.height < 0.0f ? -viewport.height : viewport.height;
      int64_t left = static_cast<int64_t>(viewport.x);
      int64_t top = static_cast<int64_t>(y);
      int64_t right = left + static_cast<int64_t>(viewport.width);
      int64_t bottom = top + static_cast<int64_t>(height);
      left = std::clamp<int64_t>(left, 0, INT32_MAX);
      top = std::clamp<int64_t>(top, 0, INT32_MAX);
      rect.offset = {static_cast<int32_t>(left), static_cast<int32_t>(top)};
      rect.extent = {static_cast<uint32_t>(std::clamp<int64_t>(right - left, 0, INT32_MAX - left)),
                     static_cast<uint32_t>(std::clamp<int64_t>(bottom - top, 0, INT32_MAX - top))};
    }
    // The rectangle's far edges must stay within 32-bit coordinates.
    rect.extent.width = std::min<uint32_t>(rect.extent.width, uint32_t(INT32_MAX - rect.offset.x));
    rect.extent.height = std::min<uint32_t>(rect.extent.height, uint32_t(INT32_MAX - rect.offset.y));
    vkCmdSetScissor(p_commands, 0, 1, &rect);
  }
  if (dirty & STATE_DIRTY_BUFFERS) {
    if (indexBuffer) vkCmdBindIndexBuffer(p_commands, indexBuffer->buffer, indexOffset, indexType);
    // Bound in runs of filled slots: Vulkan has no empty vertex-buffer binding without the
    // optional null-descriptor feature; empty slots keep whatever they held.
    VkBuffer buffers[kVertexBuffers];
    VkDeviceSize offsets[kVertexBuffers];
    VkDeviceSize strides[kVertexBuffers];
    uint32_t slot = 0;
    while (slot < kVertexBuffers) {
      if (!vertexBuffers[slot].buffer) {
        ++slot;
        continue;
      }
      uint32_t first = slot;
      uint32_t count = 0;
      for (; slot < kVertexBuffers && vertexBuffers[slot].buffer; ++slot, ++count) {
        buffers[count] = vertexBuffers[slot].buffer->buffer;
        offsets[count] = vertexBuffers[slot].offset;
        strides[count] = vertexBuffers[slot].stride;
      }
      vkCmdBindVertexBuffers2(p_commands, first, count, buffers, offsets, nullptr, strides);
    }
  }
  if (dirty & STATE_DIRTY_TOPOLOGY) vkCmdSetPrimitiveTopology(p_commands, topology);
  if (dirty & STATE_DIRTY_BLEND_STENCIL) {
    vkCmdSetBlendConstants(p_commands, blendFactor);
    vkCmdSetStencilReference(p_commands, VK_STENCIL_FACE_FRONT_AND_BACK, stencilReference);
  }
  dirty &= STATE_DIRTY_PIPELINE | STATE_DIRTY_COMPUTE | STATE_DIRTY_TARGETS;
}

void VulkanStateCache::uavBarriers(VkCommandBuffer p_commands) {
  VulkanAllocation* first = nullptr;
  for (uint32_t i = 0; i < kLoadStoreSlots; ++i) {
    if (!(loadStoreMask & (1u << i)) || !loadStore[i].resource) continue;
    if (!first) first = loadStore[i].resource.get();
    vk::markUsed(loadStore[i].resource.get());
  }
  // One memory barrier orders every storage write before later storage access.
  if (first) vk::uavBarrier(p_commands, first);
}

void VulkanStateCache::invalidate() {
  dirty = STATE_DIRTY_ALL;
  graphicsLayout = VK_NULL_HANDLE;
  computeLayout = VK_NULL_HANDLE;
  for (Target& target : targets) vk::markUsed(target.resource.get());
  vk::markUsed(depth.resource.get());
  for (Target& slot : loadStore) vk::markUsed(slot.resource.get());
  for (VertexBuffer& buffer : vertexBuffers) vk::markUsed(buffer.buffer.get());
  vk::markUsed(indexBuffer.get());
  for (auto& stage : resources)
    for (ResourceSlot& slot : stage) vk::markUsed(slot.resource.get());
  for (AllocationRef& structure : accelerationStructures) vk::markUsed(structure.get());
}

void VulkanStateCache::clear() {
  for (Target& target : targets) target = Target();
  depth = Target();
  for (Target& slot : loadStore) slot = Target();
  loadStoreMask = 0;
  targetCount = 0;
  targetWidth = targetHeight = 0;
  targetLayers = 1;
  for (VertexBuffer& buffer : vertexBuffers) buffer = VertexBuffer();
  indexBuffer.reset();
  for (auto& stage : resources)
    for (ResourceSlot& slot : stage) slot = ResourceSlot();
  for (auto& stage : samplers)
    for (SamplerRef& sampler : stage) sampler.reset();
  for (AllocationRef& structure : accelerationStructures) structure.reset();
  graphicsLayout = VK_NULL_HANDLE;
  computeLayout = VK_NULL_HANDLE;
  scissorEnabled = false;
  dirty = STATE_DIRTY_ALL;
}

}  // namespace cpr
