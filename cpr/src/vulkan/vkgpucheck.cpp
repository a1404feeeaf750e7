/*
 * Gives checks a view of what the device does: command list counters, a word that the GPU writes
 * and the CPU reads, resources dropped straight after use, and texture levels read back. Fills and
 * clears are recorded into the current command buffer, and the rendering scope is closed first
 * because Vulkan forbids them inside one. The functions that record them do not wait for the GPU
 * to run them.
 */
#include "cpr/gpucheck.h"

#include <algorithm>
#include <cstring>

#include "cpr/render.h"
#include "cpr/texture.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vktexture.h"

namespace cpr {

DeviceStatistics queryDeviceStatistics() {
  DeviceStatistics stats;
  VulkanContext& ctx = vk::context();
  if (!ctx.initialized) return stats;
  stats.apiVersion = ctx.properties.apiVersion;
  stats.commandRingSize = VulkanCommandList::kRingSize;
  stats.commandRingEntry = ctx.commandList.currentIndex();
  stats.commandPoolResets = ctx.commandList.poolResets();
  stats.commandListsBegun = ctx.commandList.buffersBegun();
  return stats;
}

// Defined only in this source, so the destructor that frees it has to be here too.
struct GpuCounterState {
  AllocationRef counter;
};

GpuCounter::GpuCounter() : m_state(std::make_unique<GpuCounterState>()) {}

GpuCounter::~GpuCounter() { release(); }

// Replaces any earlier counter. The word lives in the readback heap, where read can reach it
// through a CPU mapping, and starts in the copy-destination state that fill writes in.
bool GpuCounter::create() {
  release();
  if (!Render::isInitialized()) return false;
  m_state->counter =
      vk::context().allocator.allocateBuffer(sizeof(uint32_t), HEAP_READBACK, RESOURCE_STATE_COPY_DEST, 0, false);
  return static_cast<bool>(m_state->counter);
}

void GpuCounter::fill(uint32_t p_value) {
  if (!m_state->counter) return;
  vk::context().commandList.closeRendering();
  VkCommandBuffer commands = vk::commandBuffer();
  vk::transitionResource(commands, m_state->counter.get(), RESOURCE_STATE_COPY_DEST);
  vkCmdFillBuffer(commands, m_state->counter->buffer, 0, sizeof(uint32_t), p_value);
}

// Takes what the mapping holds now, without waiting, so the filled value is there only after the
// GPU has run the fill. A missing counter also reads as 0; fill with another value to tell the two
// apart.
uint32_t GpuCounter::read() const {
  uint32_t value = 0;
  if (m_state->counter && m_state->counter->mapped) std::memcpy(&value, m_state->counter->mapped, sizeof(value));
  return value;
}

void GpuCounter::release() { m_state->counter.reset(); }

// The local reference goes at the return, while the clear and the transition that use the image
// have only been recorded.
ResourceHandle useAndDropImage(uint32_t p_seed) {
  if (!Render::isInitialized()) return 0;
  VkImageCreateInfo image{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  image.imageType = VK_IMAGE_TYPE_2D;
  image.format = VK_FORMAT_R8G8B8A8_UNORM;
  image.extent = {16, 16, 1};
  image.mipLevels = 1;
  image.arrayLayers = 1;
  image.samples = VK_SAMPLE_COUNT_1_BIT;
  image.tiling = VK_IMAGE_TILING_OPTIMAL;
  image.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  vk::context().commandList.closeRendering();
  AllocationRef resource = vk::context().allocator.allocateImage(image, RESOURCE_STATE_COPY_DEST, false);
  if (!resource) return 0;
  VkCommandBuffer commands = vk::commandBuffer();
  VkClearColorValue colour{};
  // Seed 254 gives 254/255 and seed 255 wraps round to 0; the other channels stay 0.
  colour.float32[0] = static_cast<float>(p_seed % 255) / 255.0f;
  VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdClearColorImage(commands, resource->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &colour, 1, &range);
  vk::transitionResource(commands, resource.get(), RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  return resource->handleValue();
}

ResourceHandle useAndDropBuffer(uint64_t p_size, uint32_t p_seed) {
  if (!Render::isInitialized() || p_size == 0) return 0;
  vk::context().commandList.closeRendering();
  AllocationRef resource = vk::context().allocator.allocateBuffer(p_size, HEAP_DEFAULT, RESOURCE_STATE_COPY_DEST,
                                                            VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false);
  if (!resource) return 0;
  // VK_WHOLE_SIZE rounds down to a multiple of 4, so in a 10-byte buffer the last 2 bytes are not
  // filled.
  vkCmdFillBuffer(vk::commandBuffer(), resource->buffer, 0, VK_WHOLE_SIZE, p_seed);
  return resource->handleValue();
}

bool readTextureLevel(const Texture& p_texture, uint32_t p_mip, uint32_t p_layer, std::vector<uint8_t>& r_bytes) {
  if (!Render::isInitialized() || !p_texture.valid()) return false;
  const TextureDesc& desc = p_texture.getDesc();
  // A 3D texture counts as one layer, and its slices are read together through the extent's depth.
  if (p_mip >= desc.mipLevels || p_layer >= (desc.type == TEXTURE_3D ? 1u : desc.sliceCount())) return false;
  // A 16x8x4 volume at mip 3 reads 2x1x1: the depth would shift to 0 without the clamp.
  const VkExtent3D extent{std::max(1u, uint32_t(desc.width) >> p_mip), std::max(1u, uint32_t(desc.height) >> p_mip),
                          desc.type == TEXTURE_3D ? std::max(1u, uint32_t(desc.depth) >> p_mip) : 1u};
  return vk::readImage(*p_texture.gpu().allocation(), p_mip, p_layer, {0, 0, 0}, extent, r_bytes) == VK_SUCCESS;
}

}  // namespace cpr
