/*
 * Keeps a set of views on textures, render buffers and buffers, and turns them into the state the
 * next draws render to. The attach methods check a resource, build its view and fill a slot; a
 * slot counts as occupied when its resource reference is set, and the later methods test exactly
 * that. Binding copies the slots into the context's shared state cache and pipeline description
 * and marks them dirty, recording only resource transitions itself. Clearing and copying record
 * commands directly and return each resource to the state they found it in. Creation empties the
 * slots, so attaching has to come after it.
 */
#include "vulkan/vkoutput.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "cpr/buffer.h"
#include "cpr/devicedesc.h"
#include "cpr/error.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "vulkan/vkbuffer.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkformat.h"
#include "vulkan/vkpipelinedesc.h"
#include "vulkan/vktexture.h"
#include "vulkan/vkrenderbuffer.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkoutput";

namespace {

// Size of one dimension at a mip level, never below 1: 1920 at level 3 gives 240, and 5 at level 4
// shifts down to 0 and gives 1. The shift is capped at 31 because shifting a 32-bit value by 32 or
// more is undefined in C++.
uint32_t levelSize(uint32_t p_size, uint32_t p_mip) { return std::max(1u, p_size >> std::min(p_mip, 31u)); }

bool isDepthImage(const VulkanAllocation& p_image) { return p_image.aspects & VK_IMAGE_ASPECT_DEPTH_BIT; }

// Empties one slot. Its views are given up before the reset drops the counted reference to the
// resource, and the reset also returns mip, slice, range and extent to their defaults, which the
// attach methods rely on for the fields they do not set.
void releaseAttachment(VulkanOutput::Attachment& r_attachment) {
  vk::releaseImageView(r_attachment.view);
  // The buffer view goes through the allocator's deferred release, which is reachable only while
  // the context is initialized.
  if (r_attachment.bufferView && vk::context().initialized)
    vk::context().allocator.releaseDeferred(VK_OBJECT_TYPE_BUFFER_VIEW, reinterpret_cast<uint64_t>(r_attachment.bufferView));
  r_attachment = VulkanOutput::Attachment();
}

// Clears one target view by a rendering scope of its own whose load operation clears: it
// touches exactly the attached level and slice (also one depth slice of a 3D texture), and
// for depth/stencil targets depth and stencil each only when asked.
void clearTarget(VkCommandBuffer p_commands, const VulkanOutput::Attachment& p_target, bool p_color, bool p_depth,
                 bool p_stencil, const float p_clearColor[4], float p_clearDepth, uint8_t p_clearStencil) {
  VulkanAllocation& image = *p_target.resource;
  // Done before the current state is read below, so the state saved is the one that holds after
  // this call.
  vk::context().allocator.faultInTarget(image);
  // Remembered so that the last transition can put the image back: a clear leaves the tracked
  // state as it was, whether or not the output is bound.
  const uint32_t before = image.currentState;
  vk::transitionResource(p_commands, &image, p_color ? RESOURCE_STATE_RENDER_TARGET : RESOURCE_STATE_DEPTH_WRITE);
  VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  VkRenderingAttachmentInfo stencil{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, p_target.extent};
  info.layerCount = 1;
  if (p_color) {
    color.imageView = p_target.view;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // The four floats are copied bit for bit into the clear value, with no conversion here.
    std::memcpy(color.clearValue.color.float32, p_clearColor, sizeof(float) * 4);
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
  } else {
    depth.imageView = p_target.view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    // The aspect that was not asked for is loaded and stored again, so a stencil-only clear keeps
    // the depth values, and the other way round.
    depth.loadOp = p_depth ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    depth.clearValue.depthStencil = {p_clearDepth, p_clearStencil};
    info.pDepthAttachment = &depth;
    if (image.aspects & VK_IMAGE_ASPECT_STENCIL_BIT) {
      // Stencil shares the depth attachment's view, layout, store operation and clear value; only
      // the load operation is decided separately. An image without a stencil aspect gets no
      // stencil attachment.
      stencil = depth;
      stencil.loadOp = p_stencil ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
      info.pStencilAttachment = &stencil;
    }
  }
  // The scope holds no draws: beginning it runs the clear and ending it stores the result. Scopes
  // cannot nest, so the caller must have closed any open one first.
  vkCmdBeginRendering(p_commands, &info);
  vkCmdEndRendering(p_commands);
  vk::transitionResource(p_commands, &image, before);
}

}  // namespace

// The member initialisers run first, so the release at the start of the assignment finds only
// empty slots.
VulkanOutput::VulkanOutput(VulkanOutput&& p_other) noexcept { *this = std::move(p_other); }

VulkanOutput& VulkanOutput::operator=(VulkanOutput&& p_other) noexcept {
  if (this == &p_other) return *this;
  // The views held so far are released before their handles are overwritten; otherwise they would
  // leak.
  onDestroy();
  // The bound is inclusive because the depth target sits in the same array, right after the colour
  // slots, at index 8.
  for (uint32_t i = 0; i <= kColorSlots; ++i) {
    m_targets[i] = std::move(p_other.m_targets[i]);
    // Moving an attachment only copies its raw view handles. Without this reset both outputs would
    // release the same views.
    p_other.m_targets[i] = Attachment();
  }
  for (uint32_t i = 0; i < kLoadStoreSlots; ++i) {
    m_loadStore[i] = std::move(p_other.m_loadStore[i]);
    p_other.m_loadStore[i] = Attachment();
  }
  m_colorCount = p_other.m_colorCount;
  m_sampleCount = p_other.m_sampleCount;
  m_width = p_other.m_width;
  m_height = p_other.m_height;
  m_layer = p_other.m_layer;
  p_other.m_colorCount = 0;
  p_other.m_sampleCount = 1;
  p_other.m_width = p_other.m_height = 0;
  return *this;
}

// Starts from an empty output. The size is stored even when the result is false, which happens
// only when the context is not initialized.
bool VulkanOutput::onCreate(uint32_t p_width, uint32_t p_height) {
  onDestroy();
  m_width = p_width;
  m_height = p_height;
  return vk::context().initialized;
}

// Also run by the destructor, by creation and by move assignment. Repeating it is harmless, as
// released slots are back at their defaults.
void VulkanOutput::onDestroy() {
  for (Attachment& attachment : m_targets) releaseAttachment(attachment);
  for (Attachment& attachment : m_loadStore) releaseAttachment(attachment);
  m_colorCount = 0;
  m_sampleCount = 1;
  m_width = m_height = 0;
  m_layer = -1;
}

// All checks on the arguments come before the old attachment is released, so a rejected call
// leaves the slot as it was. If creating the view fails, the slot ends up empty.
bool VulkanOutput::attachTexture(const Texture& p_texture, uint32_t p_index, uint32_t p_mip, uint32_t p_slice) {
  const AllocationRef& resource = p_texture.gpu().allocation();
  if (p_index > kDepthSlot || !resource || !resource->image) return false;
  const VulkanAllocation& image = *resource;
  const bool depth = isDepthImage(image);
  // Depth images fit only slot 8 and other images only slots 0 to 7; comparing the two conditions
  // rejects both kinds of mismatch at once.
  if (depth != (p_index == kDepthSlot) || p_mip >= image.mipLevels) return false;
  const bool volume = image.imageType == VK_IMAGE_TYPE_3D;
  // The depth of a 3D texture shrinks with the level while the layer count of an array does not: a
  // 64-deep volume has 16 slices at level 2, so slice 16 is refused there, whereas an array of 64
  // layers accepts slice 16 at every level.
  if (p_slice >= (volume ? levelSize(image.extent.depth, p_mip) : image.arrayLayers)) return false;
  Attachment& attachment = m_targets[p_index];
  releaseAttachment(attachment);
  VkImageUsageFlags usage = depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  // For a 3D texture the depth slice is passed in the place of the array layer, which is how
  // Vulkan addresses a slice through a 2D view.
  attachment.view = vk::createImageView(image, VK_IMAGE_VIEW_TYPE_2D, image.format, usage, p_mip, 1, p_slice, 1);
  if (!attachment.view) return false;
  // Set only once the view exists, since the other methods take a set resource as proof of a
  // usable view.
  attachment.resource = resource;
  attachment.format = image.format;
  attachment.mip = p_mip;
  attachment.slice = p_slice;
  attachment.extent = {levelSize(image.extent.width, p_mip), levelSize(image.extent.height, p_mip)};
  // The count reaches up to the highest slot and may span gaps: attaching slots 0 and 2 gives 3,
  // with slot 1 empty.
  if (!depth) m_colorCount = std::max(m_colorCount, p_index + 1);
  // Only ever raised by attaching; destroying or re-creating the output returns it to 1.
  m_sampleCount = std::max(m_sampleCount, image.samples);
  return true;
}

// Works like attaching a texture, but with a view fixed to level 0 and layer 0. The slot's mip and
// slice stay at the zeros left by the release, and read-back and copying use them.
bool VulkanOutput::attachRenderBuffer(const RenderBuffer& p_buffer, uint32_t p_index) {
  const AllocationRef& resource = p_buffer.gpu().allocation();
  if (p_index > kDepthSlot || !resource || !resource->image) return false;
  const VulkanAllocation& image = *resource;
  const bool depth = isDepthImage(image);
  if (depth != (p_index == kDepthSlot)) return false;
  Attachment& attachment = m_targets[p_index];
  releaseAttachment(attachment);
  VkImageUsageFlags usage = depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  attachment.view = vk::createImageView(image, VK_IMAGE_VIEW_TYPE_2D, image.format, usage, 0, 1, 0, 1);
  if (!attachment.view) return false;
  attachment.resource = resource;
  attachment.format = image.format;
  attachment.extent = {image.extent.width, image.extent.height};
  if (!depth) m_colorCount = std::max(m_colorCount, p_index + 1);
  m_sampleCount = std::max(m_sampleCount, image.samples);
  return true;
}

bool VulkanOutput::attachLoadStoreTexture(const Texture& p_texture, uint32_t p_index, uint32_t p_mip) {
  const AllocationRef& resource = p_texture.gpu().allocation();
  if (p_index >= kLoadStoreSlots || !resource || !resource->image) return false;
  const VulkanAllocation& image = *resource;
  // An image created without storage usage cannot have a storage view, so it is refused before the
  // slot is touched.
  if (!(image.imageUsage & VK_IMAGE_USAGE_STORAGE_BIT) || p_mip >= image.mipLevels) return false;
  Attachment& attachment = m_loadStore[p_index];
  releaseAttachment(attachment);
  const bool volume = image.imageType == VK_IMAGE_TYPE_3D;
  // A texture made as an array is seen as one by shaders even with a single layer.
  const bool arrayed = image.arrayLayers > 1 || p_texture.getDesc().type == TEXTURE_ARRAY;
  const VkImageViewType type = volume    ? VK_IMAGE_VIEW_TYPE_3D
                               : arrayed ? VK_IMAGE_VIEW_TYPE_2D_ARRAY
                                         : VK_IMAGE_VIEW_TYPE_2D;
  // sRGB formats commonly lack storage image support, so the view uses the linear counterpart and
  // shaders read and write the stored values without sRGB conversion.
  const VkFormat format = vk::linearFormatOf(image.format);
  // A 3D view always has a layer count of 1 and still covers every depth slice of the level; array
  // views take all the layers.
  attachment.view = vk::createImageView(image, type, format, VK_IMAGE_USAGE_STORAGE_BIT, p_mip, 1, 0,
                                      volume ? 1 : image.arrayLayers);
  if (!attachment.view) return false;
  attachment.resource = resource;
  // This is the format of the view, which can differ from that of the image.
  attachment.format = format;
  attachment.mip = p_mip;
  attachment.extent = {levelSize(image.extent.width, p_mip), levelSize(image.extent.height, p_mip)};
  return true;
}

bool VulkanOutput::attachLoadStoreBuffer(const Buffer& p_buffer, uint32_t p_index) {
  const AllocationRef& resource = p_buffer.gpu().allocation();
  if (p_index >= kLoadStoreSlots || !resource || !resource->buffer) return false;
  const BufferDesc& desc = p_buffer.getDesc();
  Attachment& attachment = m_loadStore[p_index];
  releaseAttachment(attachment);
  // The raw form applies only when the typed or structured flag is absent; with both flags set the
  // buffer is handled by its format.
  const bool raw = (desc.type & BUFFER_LOAD_STORE_RAW) && !(desc.type & BUFFER_LOAD_STORE);
  const VkFormat format = raw ? VK_FORMAT_UNDEFINED : vk::bufferFormatOf(desc.format);
  if (format != VK_FORMAT_UNDEFINED) {
    const uint64_t element = bufferFormatSize(desc.format);
    // Rounds down to whole elements and keeps within the device limit for texel buffers. A buffer
    // of 1000 bytes with 16-byte elements gives 62 elements, so the view covers 992 bytes.
    uint64_t elements = std::min<uint64_t>(desc.size / element, vk::context().properties.limits.maxTexelBufferElements);
    // A buffer smaller than one element cannot be viewed. The slot was released above and stays
    // empty.
    if (elements == 0) return false;
    VkBufferViewCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
    info.buffer = resource->buffer;
    info.format = format;
    info.range = elements * element;
    if (vkCreateBufferView(vk::context().device, &info, nullptr, &attachment.bufferView) != VK_SUCCESS) {
      // The handle is not to be relied on after a failed call; with null in it, a later release of
      // this slot has nothing to hand over.
      attachment.bufferView = VK_NULL_HANDLE;
      return false;
    }
    attachment.range = info.range;
  } else {
    // Without a view only the byte range matters, cut to whole elements: 100 bytes with a stride
    // of 12 give 96, and raw buffers are cut to 4-byte words. The lower bound of 1 avoids dividing
    // by zero when no stride is set.
    const uint64_t element = raw ? 4 : std::max<uint64_t>(1, desc.shaderStride);
    attachment.range = desc.size / element * element;
    if (attachment.range == 0) return false;
  }
  attachment.resource = resource;
  attachment.format = format;
  return true;
}

void VulkanOutput::bind(int64_t p_layer) const {
  VulkanContext& ctx = vk::context();
  if (!ctx.initialized) return;
  m_layer = p_layer;
  // The open rendering scope belongs to the previous targets and has to end before the transitions
  // below are recorded and the targets replaced.
  ctx.commandList.closeRendering();
  VkCommandBuffer commands = vk::commandBuffer();
  VulkanStateCache& state = ctx.state;
  VulkanPipelineDesc& desc = vk::currentPipelineDesc();
  // Every slot is written, empty ones included, so nothing of a previously bound output remains in
  // the cache.
  for (uint32_t i = 0; i < kColorSlots; ++i) {
    const Attachment& attachment = m_targets[i];
    VulkanStateCache::Target target;
    if (attachment.resource) {
      vk::transitionResource(commands, attachment.resource.get(), RESOURCE_STATE_RENDER_TARGET);
      target.resource = attachment.resource;
      target.view = attachment.view;
    }
    state.targets[i] = std::move(target);
    // A gap below the count gets the undefined format that an empty attachment carries, so slot
    // numbers keep their positions in the pipeline description.
    desc.colorFormats[i] = i < m_colorCount ? attachment.format : VK_FORMAT_UNDEFINED;
  }
  state.targetCount = m_colorCount;
  desc.colorCount = m_colorCount;
  const Attachment& depth = m_targets[kDepthSlot];
  state.depth = VulkanStateCache::Target();
  desc.depthFormat = VK_FORMAT_UNDEFINED;
  desc.stencilFormat = VK_FORMAT_UNDEFINED;
  if (depth.resource) {
    vk::transitionResource(commands, depth.resource.get(), RESOURCE_STATE_DEPTH_WRITE);
    state.depth.resource = depth.resource;
    state.depth.view = depth.view;
    desc.depthFormat = depth.format;
    // A combined format is named in both fields; the stencil field stays undefined when the image
    // has no stencil aspect.
    if (depth.resource->aspects & VK_IMAGE_ASPECT_STENCIL_BIT) desc.stencilFormat = depth.format;
  }
  state.loadStoreMask = 0;
  for (uint32_t i = 0; i < kLoadStoreSlots; ++i) {
    const Attachment& attachment = m_loadStore[i];
    VulkanStateCache::Target target;
    if (attachment.resource) {
      vk::transitionResource(commands, attachment.resource.get(), RESOURCE_STATE_UNORDERED_ACCESS);
      target.resource = attachment.resource;
      target.view = attachment.view;
      target.bufferView = attachment.bufferView;
      target.range = attachment.range;
      // One bit per occupied slot: slots 0 and 3 give 0x09. The eight slots just fill the byte.
      state.loadStoreMask |= uint8_t(1u << i);
    }
    state.loadStore[i] = std::move(target);
  }
  desc.samples = m_sampleCount;
  // The rendering area: what every attached level covers (the output's size without targets).
  uint32_t width = m_width, height = m_height;
  // Takes the minimum over colour and depth targets: a 1024x1024 output whose only target is level
  // 1 of a 1024x1024 texture draws into 512x512. Load/store slots do not limit the area.
  for (const Attachment& attachment : m_targets) {
    if (!attachment.resource) continue;
    width = std::min(width, attachment.extent.width);
    height = std::min(height, attachment.extent.height);
  }
  state.targetWidth = width;
  state.targetHeight = height;
  // Each target view covers a single layer or slice.
  state.targetLayers = 1;
  state.dirty |= STATE_DIRTY_PIPELINE | STATE_DIRTY_TARGETS | STATE_DIRTY_VIEWPORT | STATE_DIRTY_SCISSOR;
}

// Resets the same cache and description fields that binding fills, and drops the cache's
// references to the attachments. It records no transitions, so the resources keep their current
// states.
void VulkanOutput::unbindAll() {
  VulkanContext& ctx = vk::context();
  if (!ctx.initialized) return;
  ctx.commandList.closeRendering();
  VulkanStateCache& state = ctx.state;
  for (VulkanStateCache::Target& target : state.targets) target = VulkanStateCache::Target();
  for (VulkanStateCache::Target& target : state.loadStore) target = VulkanStateCache::Target();
  state.depth = VulkanStateCache::Target();
  state.targetCount = 0;
  state.targetWidth = state.targetHeight = 0;
  state.targetLayers = 1;
  state.loadStoreMask = 0;
  VulkanPipelineDesc& desc = vk::currentPipelineDesc();
  desc.colorCount = 0;
  for (VkFormat& format : desc.colorFormats) format = VK_FORMAT_UNDEFINED;
  desc.depthFormat = desc.stencilFormat = VK_FORMAT_UNDEFINED;
  desc.samples = 1;
  state.dirty |= STATE_DIRTY_PIPELINE | STATE_DIRTY_TARGETS | STATE_DIRTY_VIEWPORT | STATE_DIRTY_SCISSOR;
}

// Occupied slots named in the mask are cleared and empty ones are skipped. The output does not
// have to be bound, as the attachments are used directly.
void VulkanOutput::clear(uint32_t p_mask, const float p_color[4], float p_depth, uint8_t p_stencil) const {
  VulkanContext& ctx = vk::context();
  if (!ctx.initialized) return;
  // The target clears open scopes of their own, and image clears, fills and copies are not allowed
  // inside a rendering scope.
  ctx.commandList.closeRendering();
  VkCommandBuffer commands = vk::commandBuffer();
  for (uint32_t i = 0; i < kColorSlots; ++i)
    if ((p_mask & (1u << i)) && m_targets[i].resource)
      clearTarget(commands, m_targets[i], true, false, false, p_color, p_depth, p_stencil);
  const bool depth = p_mask & 0x100;
  // The stencil bit counts only if the image has that aspect, so a stencil-only clear of a plain
  // depth format records nothing.
  const bool stencil = (p_mask & 0x200) && m_targets[kDepthSlot].resource &&
                       (m_targets[kDepthSlot].resource->aspects & VK_IMAGE_ASPECT_STENCIL_BIT);
  if ((depth || stencil) && m_targets[kDepthSlot].resource)
    clearTarget(commands, m_targets[kDepthSlot], false, depth, stencil, p_color, p_depth, p_stencil);
  for (uint32_t i = 0; i < kLoadStoreSlots; ++i) {
    const Attachment& attachment = m_loadStore[i];
    // Load/store slots start at bit 12: slot 3 answers to bit 15, or 0x8000.
    if (!(p_mask & (1u << (12 + i))) || !attachment.resource) continue;
    VulkanAllocation& resource = *attachment.resource;
    const uint32_t before = resource.currentState;
    vk::transitionResource(commands, &resource, RESOURCE_STATE_COPY_DEST);
    if (resource.image) {
      VkClearColorValue zero{};
      // Clears the attached level alone, but over all its layers, matching what the load/store
      // view covers.
      VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, attachment.mip, 1, 0, VK_REMAINING_ARRAY_LAYERS};
      vkCmdClearColorImage(commands, resource.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    } else {
      // Fills write whole words: the last bytes of a view whose size is not a multiple of 4
      // (byte elements) are copied from zeros.
      const VkDeviceSize words = attachment.range / 4 * 4;
      // Vulkan requires a fill size that is a multiple of 4 and greater than zero. A range of 10
      // bytes fills 8 here and leaves a tail of 2 for the copy below.
      if (words) vkCmdFillBuffer(commands, resource.buffer, 0, words, 0);
      const VkDeviceSize tail = attachment.range - words;
      AllocationRef zeros = tail ? ctx.uploadCache.acquire(tail) : AllocationRef();
      if (zeros && zeros->mapped) {
        std::memset(zeros->mapped, 0, tail);
        // Copies the tail of 1 to 3 bytes from the start of the zeroed buffer to the offset where
        // the fill ended.
        const VkBufferCopy region{0, words, tail};
        vkCmdCopyBuffer(commands, zeros->buffer, resource.buffer, 1, &region);
      }
    }
    vk::transitionResource(commands, &resource, before);
  }
}

bool VulkanOutput::readBack(void* p_destination, uint32_t p_x, uint32_t p_y, uint32_t p_width, uint32_t p_height,
                            uint32_t p_slot) const {
  const char* kFunction = "cpr::VulkanOutput::onReadBack";
  // These cases fail without a report; the failures further down are reported as errors.
  if (p_slot > kDepthSlot || !m_targets[p_slot].resource || !p_destination) return false;
  const Attachment& attachment = m_targets[p_slot];
  VulkanAllocation& image = *attachment.resource;
  // The output's size is that of level 0; a deeper level is smaller.
  if (uint64_t(p_x) + p_width > attachment.extent.width || uint64_t(p_y) + p_height > attachment.extent.height ||
      p_width == 0 || p_height == 0) {
    CPR_ERROR(ERROR_OUTPUT_READBACK_FAILED, kFunction, "specified rectangle exceeds the attached level");
    return false;
  }
  const bool volume = image.imageType == VK_IMAGE_TYPE_3D;
  // A 3D texture has a single layer, so its slice goes into the z offset and layer 0 is read; for
  // other images the slice is the layer and z stays 0.
  VkOffset3D offset{static_cast<int32_t>(p_x), static_cast<int32_t>(p_y),
                    static_cast<int32_t>(volume ? attachment.slice : 0)};
  std::vector<uint8_t> bytes;
  VkResult result =
      vk::readImage(image, attachment.mip, volume ? 0 : attachment.slice, offset, {p_width, p_height, 1}, bytes);
  if (result != VK_SUCCESS) {
    // Mapping failures and a lost device share one error code, and the result is then passed on to
    // the device-loss check. Other results are reported as a failed read-back.
    if (result == VK_ERROR_MEMORY_MAP_FAILED || result == VK_ERROR_DEVICE_LOST) {
      CPR_ERRORF(ERROR_OUTPUT_READBACK_MAP, kFunction, "cannot map staging buffer for readback (0x%X)",
                 static_cast<uint32_t>(result));
      vk::checkLost(result);
    } else {
      CPR_ERRORF(ERROR_OUTPUT_READBACK_FAILED, kFunction, "cannot read back the attachment (0x%X)",
                 static_cast<uint32_t>(result));
    }
    return false;
  }
  // Rows arrive top first; the caller's memory takes them bottom-up.
  const size_t rowBytes = bytes.size() / p_height;
  uint8_t* destination = static_cast<uint8_t*>(p_destination);
  for (uint32_t row = 0; row < p_height; ++row)
    std::memcpy(destination + size_t(p_height - 1 - row) * rowBytes, bytes.data() + size_t(row) * rowBytes, rowBytes);
  return true;
}

bool VulkanOutput::copyToTexture(const Texture& p_texture, uint32_t p_x, uint32_t p_y, uint32_t p_sourceX,
                                 uint32_t p_sourceY, uint32_t p_width, uint32_t p_height, uint32_t p_slot) const {
  if (p_slot > kDepthSlot || !m_targets[p_slot].resource || !p_texture.gpu().valid()) return false;
  const Attachment& attachment = m_targets[p_slot];
  VulkanAllocation& source = *attachment.resource;
  VulkanAllocation& destination = *p_texture.gpu().allocation();
  // An image cannot be copied onto itself here, because source and destination are moved into
  // different states for the whole image.
  if (&source == &destination || p_width == 0 || p_height == 0) return false;
  // The sums are made in 64 bits so that a large offset cannot wrap around and pass. The source is
  // measured against the attached level, the destination against its level 0.
  if (uint64_t(p_sourceX) + p_width > attachment.extent.width ||
      uint64_t(p_sourceY) + p_height > attachment.extent.height ||
      uint64_t(p_x) + p_width > destination.extent.width || uint64_t(p_y) + p_height > destination.extent.height)
    return false;
  const vk::FormatBlock sourceBlock = vk::formatBlock(source.format);
  const vk::FormatBlock destinationBlock = vk::formatBlock(destination.format);
  // A copy moves raw texel blocks without converting them, so formats may differ as long as block
  // size, width and aspects agree: RGBA8 into BGRA8 passes, and its bytes arrive unchanged.
  if (sourceBlock.bytes != destinationBlock.bytes || sourceBlock.width != destinationBlock.width ||
      source.aspects != destination.aspects || destination.samples != 1)
    return false;
  const bool resolve = source.samples > 1;
  // A resolve averages samples; it needs one format on both sides and no depth.
  if (resolve && (source.format != destination.format || isDepthImage(source))) return false;
  const bool volume = source.imageType == VK_IMAGE_TYPE_3D;
  VkImageSubresourceLayers from{source.aspects, attachment.mip, volume ? 0 : attachment.slice, 1};
  // The copy goes to level 0, layer 0 and depth 0 of the destination, whatever level or slice the
  // source attachment has.
  VkImageSubresourceLayers to{destination.aspects, 0, 0, 1};
  VkOffset3D fromOffset{static_cast<int32_t>(p_sourceX), static_cast<int32_t>(p_sourceY),
                        static_cast<int32_t>(volume ? attachment.slice : 0)};
  VkOffset3D toOffset{static_cast<int32_t>(p_x), static_cast<int32_t>(p_y), 0};
  VkCommandBuffer commands = vk::commandBuffer();
  // Both states are read before the first transition and restored after the copy, so an attachment
  // in its drawing state can be drawn to again.
  const uint32_t sourceBefore = source.currentState;
  const uint32_t destinationBefore = destination.currentState;
  vk::transitionResource(commands, &destination, RESOURCE_STATE_COPY_DEST);
  vk::transitionResource(commands, &source, RESOURCE_STATE_COPY_SOURCE);
  if (resolve) {
    VkImageResolve region{from, fromOffset, to, toOffset, {p_width, p_height, 1}};
    vkCmdResolveImage(commands, source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.image,
                      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  } else {
    VkImageCopy region{from, fromOffset, to, toOffset, {p_width, p_height, 1}};
    vkCmdCopyImage(commands, source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  }
  vk::transitionResource(commands, &destination, destinationBefore);
  vk::transitionResource(commands, &source, sourceBefore);
  return true;
}

// The transition has to be recorded before the commit that submits it. Slot 0 is left in the
// present state, and binding the output again moves it back to a render target. With an empty slot
// 0 the commit still takes place.
void VulkanOutput::preparePresent(DisplayDesc* p_display) const {
  if (!vk::context().initialized) return;
  if (m_targets[0].resource)
    vk::transitionResource(vk::commandBuffer(), m_targets[0].resource.get(), RESOURCE_STATE_PRESENT);
  vk::commit(0, p_display);
}

}  // namespace cpr
