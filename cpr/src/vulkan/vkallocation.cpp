/*
 * Counts references to GPU memory records and moves the records between resource states by
 * recording Vulkan barriers. An AllocationRef holds one count, and the last one to go hands the
 * record to the context's allocator. transitionResource compares the record's currentState with
 * the wanted state; recordBarrier then turns both into stages, access masks and image layouts,
 * using kStateBits and imageLayoutOf. Barriers share the state of vk::context(): they close its
 * open rendering and add to its barriersRecorded counter.
 */
#include "vulkan/vkallocation.h"

#include "vulkan/vkcontext.h"

namespace cpr {

// ---------------------------------------------------------------------------------------
// Counted references

AllocationRef AllocationRef::adopt(VulkanAllocation* p_record) {
  // Takes over the count that the caller holds, so refCount is not raised. Adopting the same
  // record twice would release it once too often.
  AllocationRef ref;
  ref.m_record = p_record;
  return ref;
}

AllocationRef::AllocationRef(const AllocationRef& p_other) : m_record(p_other.m_record) {
  if (m_record) ++m_record->refCount;
}

// The count changes hands with the pointer, so refCount stays as it is and the source must be
// emptied.
AllocationRef::AllocationRef(AllocationRef&& p_other) noexcept : m_record(p_other.m_record) {
  p_other.m_record = nullptr;
}

AllocationRef& AllocationRef::operator=(const AllocationRef& p_other) {
  if (p_other.m_record) ++p_other.m_record->refCount;
  reset();
  m_record = p_other.m_record;
  return *this;
}

AllocationRef& AllocationRef::operator=(AllocationRef&& p_other) noexcept {
  // On a self-move, reset would give up the very record that is to be kept.
  if (this != &p_other) {
    reset();
    m_record = p_other.m_record;
    p_other.m_record = nullptr;
  }
  return *this;
}

void AllocationRef::reset() {
  // The member is cleared before the count drops, so this reference is already empty when the
  // allocator gets the record.
  VulkanAllocation* record = m_record;
  m_record = nullptr;
  if (record && --record->refCount == 0) vk::context().allocator.release(record);
}

// Differs from reset only for the last reference, which goes to releaseNow instead of release.
// While other references remain it just drops one count.
void AllocationRef::resetNow() {
  VulkanAllocation* record = m_record;
  m_record = nullptr;
  if (record && --record->refCount == 0) vk::context().allocator.releaseNow(record);
}

// ---------------------------------------------------------------------------------------
// States

namespace {

constexpr VkPipelineStageFlags2 kShaderStages = VK_PIPELINE_STAGE_2_PRE_RASTERIZATION_SHADERS_BIT |
                                                VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT |
                                                VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
constexpr VkPipelineStageFlags2 kDepthStages =
    VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;

// One resource state bit with the accesses and pipeline stages it stands for. A combined state is
// the union of its rows.
struct StateBit {
  uint32_t bit;
  VkAccessFlags2 access;
  VkPipelineStageFlags2 stages;
};

// Both mask functions read this table, so a new state needs its access and its stages in one row.
// A bit without a row adds nothing to either mask.
constexpr StateBit kStateBits[] = {
    {RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_2_UNIFORM_READ_BIT,
     VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | kShaderStages},
    {RESOURCE_STATE_INDEX_BUFFER, VK_ACCESS_2_INDEX_READ_BIT, VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT},
    {RESOURCE_STATE_RENDER_TARGET, VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
     VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT},
    {RESOURCE_STATE_UNORDERED_ACCESS, VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
     kShaderStages},
    {RESOURCE_STATE_DEPTH_WRITE,
     VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, kDepthStages},
    {RESOURCE_STATE_DEPTH_READ, VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT, kDepthStages},
    {RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, VK_ACCESS_2_SHADER_READ_BIT,
     VK_PIPELINE_STAGE_2_PRE_RASTERIZATION_SHADERS_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT},
    {RESOURCE_STATE_PIXEL_SHADER_RESOURCE, VK_ACCESS_2_SHADER_READ_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT},
    {RESOURCE_STATE_STREAM_OUT, VK_ACCESS_2_MEMORY_WRITE_BIT, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT},
    {RESOURCE_STATE_INDIRECT_ARGUMENT, VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT, VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT},
    {RESOURCE_STATE_COPY_DEST, VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT},
    {RESOURCE_STATE_COPY_SOURCE, VK_ACCESS_2_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT},
    {RESOURCE_STATE_RESOLVE_DEST, VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT},
    {RESOURCE_STATE_RESOLVE_SOURCE, VK_ACCESS_2_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT},
    {RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT,
     VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT},
    // Presentation engine reads are ordered by the present semaphore; the barrier itself
    // only changes the layout.
    {RESOURCE_STATE_PRESENT, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT},
};

}  // namespace

// INDEX_BUFFER | COPY_SOURCE, for example, gives index read plus transfer read. COMMON says
// nothing about how the resource was used, so it is answered with all memory reads and writes
// before the table is searched.
VkAccessFlags2 vk::accessMaskOf(uint32_t p_state) {
  if (p_state == RESOURCE_STATE_COMMON) return VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  VkAccessFlags2 access = 0;
  for (const StateBit& bit : kStateBits)
    if (p_state & bit.bit) access |= bit.access;
  return access;
}

VkPipelineStageFlags2 vk::stageMaskOf(uint32_t p_state) {
  if (p_state == RESOURCE_STATE_COMMON) return VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  VkPipelineStageFlags2 stages = 0;
  for (const StateBit& bit : kStateBits)
    if (p_state & bit.bit) stages |= bit.stages;
  // A state that matches no row waits on all commands, so the barrier still orders something.
  return stages ? stages : VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
}

// An image has one layout at a time, so a combined state needs a layout that suits all its uses.
// The switch matches only exact single states; combinations go on to the checks below.
VkImageLayout vk::imageLayoutOf(uint32_t p_state, VkImageAspectFlags p_aspects) {
  switch (p_state) {
    case RESOURCE_STATE_RENDER_TARGET:
      return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case RESOURCE_STATE_DEPTH_WRITE:
      return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case RESOURCE_STATE_COPY_DEST:
    case RESOURCE_STATE_RESOLVE_DEST:
      return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case RESOURCE_STATE_COPY_SOURCE:
    case RESOURCE_STATE_RESOLVE_SOURCE:
      return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RESOURCE_STATE_PRESENT:
      return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    default:
      break;
  }
  const bool depth = (p_aspects & VK_IMAGE_ASPECT_DEPTH_BIT) != 0;
  // Read-only states: shader reads, with depth tests reading too for depth images.
  const uint32_t kShaderRead = RESOURCE_STATE_ALL_SHADER_RESOURCE;
  // True when no bit lies outside the read-only set. Zero would pass that mask test too, hence the
  // separate check. PIXEL_SHADER_RESOURCE | DEPTH_READ on a depth image becomes the depth
  // read-only layout, while PIXEL_SHADER_RESOURCE | COPY_SOURCE has a bit outside the set and ends
  // up as GENERAL.
  if (p_state != 0 && (p_state & ~(kShaderRead | RESOURCE_STATE_DEPTH_READ)) == 0) {
    if (depth) return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    if (!(p_state & RESOURCE_STATE_DEPTH_READ)) return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  }
  // Common, unordered access and mixed uses.
  return VK_IMAGE_LAYOUT_GENERAL;
}

void vk::markUsed(VulkanAllocation* p_record) {
  if (p_record) vk::context().allocator.noteUsed(p_record);
}

namespace {

// Records one barrier from p_before to p_after, for the whole resource or for one mip of one
// layer. Buffers have no subresources, so p_whole, p_mip and p_layer are ignored for them. It
// leaves currentState alone; that is up to the caller.
void recordBarrier(VkCommandBuffer p_commands, VulkanAllocation* p_record, uint32_t p_before, uint32_t p_after,
                   bool p_whole, uint32_t p_mip, uint32_t p_layer) {
  VulkanContext& ctx = vk::context();
  // Image layouts cannot be changed inside a rendering instance, so an open one is ended first.
  ctx.commandList.closeRendering();
  ++ctx.barriersRecorded;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  // Both structures are declared outside the branches because dependency keeps a pointer to one of
  // them until the Vulkan call at the end.
  VkImageMemoryBarrier2 imageBarrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  VkBufferMemoryBarrier2 bufferBarrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
  if (p_record->isImage()) {
    imageBarrier.srcStageMask = vk::stageMaskOf(p_before);
    imageBarrier.srcAccessMask = vk::accessMaskOf(p_before);
    imageBarrier.dstStageMask = vk::stageMaskOf(p_after);
    imageBarrier.dstAccessMask = vk::accessMaskOf(p_after);
    imageBarrier.oldLayout = vk::imageLayoutOf(p_before, p_record->aspects);
    imageBarrier.newLayout = vk::imageLayoutOf(p_after, p_record->aspects);
    // Ignored queue families on both sides mean that no ownership moves between queues.
    imageBarrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    imageBarrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    imageBarrier.image = p_record->image;
    imageBarrier.subresourceRange.aspectMask = p_record->aspects;
    imageBarrier.subresourceRange.baseMipLevel = p_whole ? 0 : p_mip;
    imageBarrier.subresourceRange.levelCount = p_whole ? VK_REMAINING_MIP_LEVELS : 1;
    imageBarrier.subresourceRange.baseArrayLayer = p_whole ? 0 : p_layer;
    imageBarrier.subresourceRange.layerCount = p_whole ? VK_REMAINING_ARRAY_LAYERS : 1;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &imageBarrier;
  } else {
    bufferBarrier.srcStageMask = vk::stageMaskOf(p_before);
    bufferBarrier.srcAccessMask = vk::accessMaskOf(p_before);
    bufferBarrier.dstStageMask = vk::stageMaskOf(p_after);
    bufferBarrier.dstAccessMask = vk::accessMaskOf(p_after);
    bufferBarrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    bufferBarrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    bufferBarrier.buffer = p_record->buffer;
    bufferBarrier.offset = 0;
    bufferBarrier.size = VK_WHOLE_SIZE;
    dependency.bufferMemoryBarrierCount = 1;
    dependency.pBufferMemoryBarriers = &bufferBarrier;
  }
  vkCmdPipelineBarrier2(p_commands, &dependency);
}

}  // namespace

// Brings the whole resource to p_state and remembers it. The record is marked as used even when no
// barrier was needed.
void vk::transitionResource(VkCommandBuffer p_commands, VulkanAllocation* p_record, uint32_t p_state) {
  if (!p_record) return;
  uint32_t current = p_record->currentState;
  // Bits that are already held need no barrier: a resource in INDEX_BUFFER | COPY_SOURCE already
  // satisfies COPY_SOURCE. State 0 needs its own test, because masking with 0 would never ask for
  // a barrier. Repeated unordered access records nothing here either; uavBarrier orders those
  // accesses.
  bool needed = p_state == 0 ? current != 0 : (current & p_state) != p_state;
  if (needed) {
    recordBarrier(p_commands, p_record, current, p_state, true, 0, 0);
    // The new state replaces the old one and is not added to it, so returning to an earlier use
    // takes another barrier.
    p_record->currentState = p_state;
  }
  vk::markUsed(p_record);
}

// currentState is not updated, since it describes the resource as a whole. The caller supplies the
// true state before the change, and must bring the subresource back in line with currentState
// before the next transitionResource.
void vk::transitionSubresource(VkCommandBuffer p_commands, VulkanAllocation* p_record, uint32_t p_before,
                           uint32_t p_after, uint32_t p_subresource) {
  if (!p_record) return;
  if (p_before != p_after) {
    // Subresources are numbered mip first, then layer: with 5 mips, index 7 is mip 2 of layer 1. A
    // level count of 0 is taken as 1 to avoid dividing by zero.
    uint32_t mips = p_record->mipLevels ? p_record->mipLevels : 1;
    recordBarrier(p_commands, p_record, p_before, p_after, false, p_subresource % mips, p_subresource / mips);
  }
  vk::markUsed(p_record);
}

// Makes shader storage writes visible to later shader reads and writes while the state stays the
// same.
void vk::uavBarrier(VkCommandBuffer p_commands, VulkanAllocation* p_record) {
  if (!p_record) return;
  vk::context().commandList.closeRendering();
  ++vk::context().barriersRecorded;
  // A global memory barrier, not tied to p_record, which serves only for the null test and the
  // usage mark.
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = kShaderStages;
  barrier.srcAccessMask = VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
  barrier.dstStageMask = kShaderStages;
  barrier.dstAccessMask = VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(p_commands, &dependency);
  vk::markUsed(p_record);
}

void vk::pinResource(VulkanAllocation* p_record) {
  if (!p_record) return;
  vk::markUsed(p_record);
  // UINT64_MAX marks the record as pinned, a value that unpinResource looks for. It is written
  // after markUsed so that it is the one that stays.
  p_record->lastUsedFenceValue = UINT64_MAX;
}

// Swaps the pin mark for the fence's next value, so the record counts as used by the coming
// submission. A record that does not carry the mark is left as it is.
void vk::unpinResource(VulkanAllocation* p_record) {
  if (p_record && p_record->residencyManaged && p_record->lastUsedFenceValue == UINT64_MAX)
    p_record->lastUsedFenceValue = vk::context().fence.nextValue();
}

// Puts an image created elsewhere under the same counting and state tracking as other records. A
// null image just leaves the slot empty.
void vk::wrapImage(AllocationRef& p_slot, VkImage p_image, uint32_t p_state, VkFormat p_format, uint32_t p_width,
               uint32_t p_height) {
  p_slot.reset();
  if (!p_image) return;
  VulkanAllocation* record = new VulkanAllocation();
  record->image = p_image;
  record->external = 1;
  // p_state must be the state the image is really in, because the first transition derives its old
  // layout from it.
  record->creationState = p_state;
  record->currentState = p_state;
  record->format = p_format;
  // The aspect is fixed to color, so this is not for depth images.
  record->aspects = VK_IMAGE_ASPECT_COLOR_BIT;
  record->extent = {p_width, p_height, 1};
  p_slot = AllocationRef::adopt(record);
}

}  // namespace cpr
