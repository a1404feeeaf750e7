/*
 * Creates, wraps, copies and releases the images that are rendered to, each held through one
 * allocation reference. Creating or wrapping first releases what the object held, and release also
 * clears the image from the state cache's target slots. Layout changes go through the state stored
 * in the allocation record, so code that records a barrier itself has to update that state too.
 */
#include "vulkan/vkrenderbuffer.h"

#include <utility>

#include "cpr/error.h"
#include "cpr/renderbuffer.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkformat.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkrenderbuffer";

// Null returns early because an empty slot also holds a null resource and would match it. The same
// record may sit in several colour slots, so the loop does not stop at the first match.
void vk::dropCachedTarget(const VulkanAllocation* p_record) {
  if (!p_record) return;
  VulkanStateCache& state = vk::context().state;
  for (VulkanStateCache::Target& target : state.targets)
    if (target.resource.get() == p_record) target = VulkanStateCache::Target();
  if (state.depth.resource.get() == p_record) state.depth = VulkanStateCache::Target();
}

VulkanRenderBuffer& VulkanRenderBuffer::operator=(VulkanRenderBuffer&& p_other) noexcept {
  // Without this test, self-assignment would release the allocation before moving it.
  if (this != &p_other) {
    onDestroy();
    m_allocation = std::move(p_other.m_allocation);
  }
  return *this;
}

bool VulkanRenderBuffer::onCreate(const RenderBufferDesc& p_desc) {
  // Runs before the checks below, so a failed call leaves the object empty rather than holding its
  // former image.
  onDestroy();
  VulkanContext& ctx = vk::context();
  if (!ctx.initialized) return false;
  const bool depth = isDepthFormat(p_desc.pixelFormat);
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = vk::textureFormatOf(p_desc.pixelFormat, p_desc.srgb);
  info.extent = {p_desc.width, p_desc.height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  // Vulkan's sample count bits equal the counts themselves: 4 becomes VK_SAMPLE_COUNT_4_BIT. The
  // count must therefore be a power of two, and 1 means no multisampling.
  info.samples = static_cast<VkSampleCountFlagBits>(p_desc.sampleCount);
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // There is no sampled usage, so a shader cannot read this image directly; its contents have to
  // be copied out first.
  info.usage = (depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) |
               VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  m_allocation =
      ctx.allocator.allocateImage(info, depth ? RESOURCE_STATE_DEPTH_WRITE : RESOURCE_STATE_COMMON, true);
  if (!m_allocation) {
    CPR_ERROR(ERROR_RENDERBUFFER_ALLOCATION_FAILED, "cpr::VulkanRenderBuffer::onCreate", "texture allocation failed");
    return false;
  }
  ctx.allocator.residencyCheck();
  return true;
}

void VulkanRenderBuffer::wrap(VkImage p_image, VkFormat p_format, uint32_t p_width, uint32_t p_height) {
  onDestroy();
  vk::wrapImage(m_allocation, p_image, RESOURCE_STATE_COMMON, p_format, p_width, p_height);
  // copyFrom() takes its subresource aspects from the record, so they have to match the wrapped
  // format.
  if (m_allocation) m_allocation->aspects = vk::formatAspects(p_format);
}

void VulkanRenderBuffer::startFromUndefined() {
  if (!m_allocation || !m_allocation->image) return;
  VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
  // An undefined old layout lets the driver discard the contents, so this must run before anything
  // worth keeping is drawn.
  barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = m_allocation->image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.imageMemoryBarrierCount = 1;
  dependency.pImageMemoryBarriers = &barrier;
  // A layout transition like this one is not allowed inside a rendering scope, so any open one is
  // ended first.
  vk::context().commandList.closeRendering();
  vkCmdPipelineBarrier2(vk::commandBuffer(), &dependency);
  // The barrier was recorded directly, so the new state is noted by hand; a later transition would
  // otherwise start from the wrong layout.
  m_allocation->currentState = RESOURCE_STATE_RENDER_TARGET;
}

void VulkanRenderBuffer::onDestroy() {
  // Done while the reference is still held, since the slots are matched by the record's address.
  if (m_allocation && vk::context().initialized) vk::dropCachedTarget(m_allocation.get());
  m_allocation.reset();
}

bool VulkanRenderBuffer::copyFrom(const VulkanRenderBuffer& p_source) {
  if (!m_allocation || !p_source.m_allocation || !m_allocation->image || !p_source.m_allocation->image ||
      &p_source == this)
    return false;
  VulkanAllocation& destination = *m_allocation;
  VulkanAllocation& source = *p_source.m_allocation;
  VkImageCopy region{};
  region.srcSubresource = {source.aspects, 0, 0, 1};
  region.dstSubresource = {destination.aspects, 0, 0, 1};
  // The destination's size sets the extent, so the source must be at least as large. Vulkan also
  // requires equal sample counts and compatible formats.
  region.extent = {destination.extent.width, destination.extent.height, 1};
  VkCommandBuffer commands = vk::commandBuffer();
  // Both states are read before the transitions, so that the last two calls can put the images
  // back as they were.
  const uint32_t destinationBefore = destination.currentState;
  const uint32_t sourceBefore = source.currentState;
  vk::transitionResource(commands, &destination, RESOURCE_STATE_COPY_DEST);
  vk::transitionResource(commands, &source, RESOURCE_STATE_COPY_SOURCE);
  vkCmdCopyImage(commands, source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.image,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  vk::transitionResource(commands, &destination, destinationBefore);
  vk::transitionResource(commands, &source, sourceBefore);
  return true;
}

}  // namespace cpr
