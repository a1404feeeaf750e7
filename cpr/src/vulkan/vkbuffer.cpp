/*
 * Turns buffer operations into copy commands recorded on the current command buffer. Uploads,
 * copies between buffers and both kinds of mapping meet in recordCopy, which moves the records
 * into copy states and then back to the states they had. Creation derives usage flags and the
 * starting state from the type bits, uploads the first contents and then describes the shader view
 * that bind later hands to a slot. An open mapping is simply a non-null m_staging: map sets it,
 * unmap clears it, and map and hostMemory refuse to work in between.
 */
#include "vulkan/vkbuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cpr/buffer.h"
#include "cpr/uploadbuffer.h"
#include "vulkan/vkcontext.h"

namespace cpr {

// VK_FORMAT_UNDEFINED is an answer, not an error: onCreate then makes no texel view and counts
// elements by the shader stride instead of the format size.
VkFormat vk::bufferFormatOf(uint32_t p_format) {
  switch (p_format) {
    case BUFFER_FORMAT_INT8:
      return VK_FORMAT_R8_SINT;
    case BUFFER_FORMAT_INT16:
      return VK_FORMAT_R16_SINT;
    case BUFFER_FORMAT_INT32:
      return VK_FORMAT_R32_SINT;
    case BUFFER_FORMAT_UINT8:
      return VK_FORMAT_R8_UINT;
    case BUFFER_FORMAT_UINT16:
      return VK_FORMAT_R16_UINT;
    case BUFFER_FORMAT_UINT32:
      return VK_FORMAT_R32_UINT;
    case BUFFER_FORMAT_UINT32X4:
      return VK_FORMAT_R32G32B32A32_UINT;
    case BUFFER_FORMAT_UINT32X3:
      return VK_FORMAT_R32G32B32_UINT;
    default:
      return VK_FORMAT_UNDEFINED;
  }
}

namespace {

// The type bits add up, so one buffer can serve several uses: vertex plus typed shader gives the
// vertex, uniform texel and storage bits together.
VkBufferUsageFlags usageOf(const BufferDesc& p_desc) {
  VkBufferUsageFlags usage = 0;
  const bool typed = p_desc.format != BUFFER_FORMAT_AUTO;
  if (p_desc.type & BUFFER_VERTEX) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (p_desc.type & BUFFER_INDEX) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  // A typed shader buffer is read through its texel view, and may be bound as a structured or
  // raw buffer over the same bytes as well.
  if (p_desc.type & BUFFER_SHADER)
    usage |= typed ? VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT
                   : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  // These three kinds are addressed as plain bytes, so the element format makes no difference to
  // them.
  if (p_desc.type & (BUFFER_SHADER_RAW | BUFFER_LOAD_STORE_RAW | BUFFER_ACCELERATION_STRUCTURE_GEOMETRY))
    usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  // So is a typed load/store buffer, through its storage texel view or as structured or raw.
  if (p_desc.type & BUFFER_LOAD_STORE)
    usage |= typed ? VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT
                   : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (p_desc.type & BUFFER_INDIRECT) usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  return usage;
}

// The states are combined because they are all read states and a buffer may have several.
// Load/store bits add nothing, so a buffer with only those starts at 0. recordCopy returns the
// buffer to this state after the first upload.
uint32_t initialStateOf(uint32_t p_type) {
  uint32_t state = 0;
  if (p_type & BUFFER_VERTEX) state |= RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER;
  if (p_type & BUFFER_INDEX) state |= RESOURCE_STATE_INDEX_BUFFER;
  if (p_type & (BUFFER_SHADER | BUFFER_SHADER_RAW)) state |= RESOURCE_STATE_ALL_SHADER_RESOURCE;
  if (p_type & BUFFER_INDIRECT) state |= RESOURCE_STATE_INDIRECT_ARGUMENT;
  if (p_type & BUFFER_ACCELERATION_STRUCTURE_GEOMETRY) state |= RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
  return state;
}

// Records a copy between two buffer records, bringing each into its copy state first and
// back to where it was afterwards. A copy within one buffer whose ranges overlap goes
// through a temporary buffer (Vulkan forbids overlapping regions).
bool recordCopy(VulkanAllocation* p_destination, VulkanAllocation* p_source, uint64_t p_destinationOffset,
                uint64_t p_sourceOffset, uint64_t p_count) {
  // An empty copy between two existing records succeeds without recording anything; a missing
  // record fails, whatever the count.
  if (!p_destination || !p_source || p_count == 0) return p_count == 0 && p_destination && p_source;
  VulkanContext& ctx = vk::context();
  VkCommandBuffer commands = vk::commandBuffer();
  // Vulkan does not allow copy commands inside a rendering scope, so an open one is ended first.
  ctx.commandList.closeRendering();
  const uint32_t destinationBefore = p_destination->currentState;
  const uint32_t sourceBefore = p_source->currentState;
  // One record has one current state, so both copy bits are requested in a single transition; two
  // transitions in turn would leave only the second state.
  if (p_destination == p_source) {
    vk::transitionResource(commands, p_destination, RESOURCE_STATE_COPY_DEST | RESOURCE_STATE_COPY_SOURCE);
    // Half-open ranges: with source 0, destination 64 and count 100, 64 < 100 and 0 < 164, so they
    // overlap. With count 64 the first test is 64 < 64, and the ranges merely touch.
    const bool overlap = p_destinationOffset < p_sourceOffset + p_count && p_sourceOffset < p_destinationOffset + p_count;
    if (overlap) {
      AllocationRef temporary =
          ctx.allocator.allocateBuffer(p_count, HEAP_DEFAULT, RESOURCE_STATE_COPY_DEST, 0, false);
      // Nothing has been copied yet, so undoing the transition is enough to leave the buffer as it
      // was found.
      if (!temporary) {
        vk::transitionResource(commands, p_destination, destinationBefore);
        return false;
      }
      // The temporary holds just the copied bytes, so the range lands at its offset 0 and the
      // second copy reads from there.
      VkBufferCopy first{p_sourceOffset, 0, p_count};
      vkCmdCopyBuffer(commands, p_source->buffer, temporary->buffer, 1, &first);
      vk::transitionResource(commands, temporary.get(), RESOURCE_STATE_COPY_SOURCE);
      // The temporary read below must follow the source read above, which the copy state of
      // the buffer does not order by itself (read after read needs nothing, but the write of
      // the same bytes below must wait for the first read).
      VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
      barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
      barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT;
      barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
      barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT;
      VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
      dependency.memoryBarrierCount = 1;
      dependency.pMemoryBarriers = &barrier;
      vkCmdPipelineBarrier2(commands, &dependency);
      // The temporary's reference ends with this scope, before the GPU has run either copy; the
      // allocator's deferred release keeps the buffer alive until the submission completes.
      VkBufferCopy second{0, p_destinationOffset, p_count};
      vkCmdCopyBuffer(commands, temporary->buffer, p_destination->buffer, 1, &second);
    } else {
      VkBufferCopy region{p_sourceOffset, p_destinationOffset, p_count};
      vkCmdCopyBuffer(commands, p_source->buffer, p_destination->buffer, 1, &region);
    }
    vk::transitionResource(commands, p_destination, destinationBefore);
    return true;
  }
  // Two different records can hold their copy states at the same time, and each one goes back to
  // its own earlier state below.
  vk::transitionResource(commands, p_destination, RESOURCE_STATE_COPY_DEST);
  vk::transitionResource(commands, p_source, RESOURCE_STATE_COPY_SOURCE);
  VkBufferCopy region{p_sourceOffset, p_destinationOffset, p_count};
  vkCmdCopyBuffer(commands, p_source->buffer, p_destination->buffer, 1, &region);
  vk::transitionResource(commands, p_destination, destinationBefore);
  vk::transitionResource(commands, p_source, sourceBefore);
  return true;
}

}  // namespace

// The members already have their default values here, so the onDestroy inside the assignment finds
// nothing to release.
VulkanBuffer::VulkanBuffer(VulkanBuffer&& p_other) noexcept { *this = std::move(p_other); }

VulkanBuffer& VulkanBuffer::operator=(VulkanBuffer&& p_other) noexcept {
  if (this == &p_other) return *this;
  // Whatever this object owned is released first, its slots and view included; overwriting m_view
  // without that would lose the buffer view handle.
  onDestroy();
  m_allocation = std::move(p_other.m_allocation);
  m_staging = std::move(p_other.m_staging);
  m_view = p_other.m_view;
  m_writeMapping = p_other.m_writeMapping;
  m_globalIndex = p_other.m_globalIndex;
  // The view handle is a plain value, so the source must forget it, or its destructor would
  // release the same view a second time.
  p_other.m_view = ResourceView();
  p_other.m_writeMapping = false;
  p_other.m_globalIndex = -1;
  return *this;
}

bool VulkanBuffer::onCreate(const BufferDesc& p_desc) {
  onDestroy();
  VulkanContext& ctx = vk::context();
  if (!ctx.initialized) return false;
  const bool loadStore = p_desc.type & (BUFFER_LOAD_STORE | BUFFER_LOAD_STORE_RAW);
  // The flag goes in as the allocator's evictable argument, which is what gives the buffer memory
  // of its own. The comparison is strict: a buffer of exactly 16 MiB does not set it, though the
  // allocator also applies its own lower threshold.
  const bool dedicated = p_desc.size > kDedicatedThreshold || loadStore;
  m_allocation =
      ctx.allocator.allocateBuffer(p_desc.size, HEAP_DEFAULT, initialStateOf(p_desc.type), usageOf(p_desc), dedicated);
  if (!m_allocation) return false;
  if (p_desc.data) upload(p_desc.data, p_desc.size, 0);

  if (p_desc.type & (BUFFER_SHADER | BUFFER_SHADER_RAW)) {
    const bool raw = p_desc.type & BUFFER_SHADER_RAW;
    const VkFormat format = raw ? VK_FORMAT_UNDEFINED : vk::bufferFormatOf(p_desc.format);
    // Raw views count 4-byte words, typed ones the size of the format, and structured ones the
    // stride, where a stride of 0 becomes 1 so that the division below is valid.
    uint64_t elementSize = raw ? 4 : (format != VK_FORMAT_UNDEFINED ? bufferFormatSize(p_desc.format)
                                                                    : std::max<uint64_t>(1, p_desc.shaderStride));
    uint64_t elements = p_desc.size / elementSize;
    if (format != VK_FORMAT_UNDEFINED) {
      // The device limits how many texels a view may span, so a larger typed buffer is visible to
      // shaders only up to that count.
      elements = std::min<uint64_t>(elements, ctx.properties.limits.maxTexelBufferElements);
      VkBufferViewCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
      info.buffer = m_allocation->buffer;
      info.format = format;
      info.offset = 0;
      info.range = std::max<uint64_t>(1, elements) * elementSize;
      if (info.range > p_desc.size) info.range = VK_WHOLE_SIZE;
      // A failed view does not fail the creation: the handle stays null and the offset and range
      // are still filled in.
      if (vkCreateBufferView(ctx.device, &info, nullptr, &m_view.bufferView) != VK_SUCCESS)
        m_view.bufferView = VK_NULL_HANDLE;
    }
    m_view.offset = 0;
    // Only whole elements are visible: 100 bytes with a stride of 12 give 8 elements and a range
    // of 96. A buffer smaller than one element exposes its full size instead of an empty range.
    m_view.range = elements ? elements * elementSize : p_desc.size;
  }
  // This may submit the command buffer, so it comes after the upload has been recorded.
  ctx.allocator.residencyCheck();
  return static_cast<bool>(m_allocation);
}

// The slots are cleared while m_allocation still identifies the record. The view goes through the
// deferred queue because recorded commands may still read through it. Calling this again is
// harmless, since each member is back at its empty value.
void VulkanBuffer::onDestroy() {
  VulkanContext& ctx = vk::context();
  if (m_allocation && ctx.initialized) vk::removeFromResourceSlots(m_allocation.get());
  if (m_view.bufferView && ctx.initialized)
    ctx.allocator.releaseDeferred(VK_OBJECT_TYPE_BUFFER_VIEW, reinterpret_cast<uint64_t>(m_view.bufferView));
  m_view = ResourceView();
  m_staging.reset();
  m_allocation.reset();
  m_writeMapping = false;
  m_globalIndex = -1;
}

// The data is copied into staging memory before this returns, so the caller may free p_data at
// once; the buffer itself changes only when the GPU runs the copy. The caller keeps p_offset +
// p_count within the buffer.
bool VulkanBuffer::upload(const void* p_data, uint64_t p_count, uint64_t p_offset) {
  if (!m_allocation || !p_data) return false;
  if (p_count == 0) return true;
  VulkanContext& ctx = vk::context();
  AllocationRef staging = ctx.uploadCache.acquire(p_count);
  if (!staging || !staging->mapped) return false;
  std::memcpy(staging->mapped, p_data, p_count);
  return recordCopy(m_allocation.get(), staging.get(), p_offset, 0, p_count);
}

// Reads from the start of the source; p_offset applies to this buffer only. The source is told of
// the read only once a copy has really been recorded.
bool VulkanBuffer::uploadFrom(UploadBuffer& p_source, uint64_t p_count, uint64_t p_offset) {
  if (!m_allocation || !p_source.allocation()) return false;
  if (p_count == 0) return true;
  if (!recordCopy(m_allocation.get(), p_source.allocation(), p_offset, 0, p_count)) return false;
  p_source.noteRead();
  return true;
}

// The length is this buffer's size, so the source must be at least as large.
bool VulkanBuffer::copyFrom(const VulkanBuffer& p_source) {
  if (!m_allocation || !p_source.m_allocation) return false;
  return recordCopy(m_allocation.get(), p_source.m_allocation.get(), 0, 0, m_allocation->size);
}

// The source may be this same buffer, even with overlapping ranges; recordCopy deals with both
// cases.
bool VulkanBuffer::copyRegion(const VulkanBuffer& p_source, uint64_t p_destinationOffset, uint64_t p_sourceOffset,
                              uint64_t p_count) {
  if (!m_allocation || !p_source.m_allocation) return false;
  return recordCopy(m_allocation.get(), p_source.m_allocation.get(), p_destinationOffset, p_sourceOffset, p_count);
}

// Mode 0 reads, any other value writes. A write mapping is not filled with the buffer's present
// contents, and unmap copies the full size back, so the caller must write every byte that matters.
void* VulkanBuffer::map(uint32_t p_mode) {
  if (!m_allocation || m_staging) return nullptr;
  VulkanContext& ctx = vk::context();
  const uint64_t size = m_allocation->size;
  if (p_mode == 0) {
    AllocationRef staging = ctx.allocator.allocateBuffer(size, HEAP_READBACK, RESOURCE_STATE_COPY_DEST, 0, false);
    if (!staging || !staging->mapped) return nullptr;
    if (!recordCopy(staging.get(), m_allocation.get(), 0, 0, size)) return nullptr;
    // The copy and everything recorded before it complete before the CPU reads.
    vk::commit(ctx.fence.nextValue(), nullptr);
    // Stored only after the copy has succeeded, so that a failed map leaves no mapping open.
    m_staging = std::move(staging);
    m_writeMapping = false;
    return m_staging->mapped;
  }
  AllocationRef staging = ctx.allocator.allocateBuffer(size, HEAP_UPLOAD, RESOURCE_STATE_GENERIC_READ, 0, false);
  if (!staging || !staging->mapped) return nullptr;
  m_staging = std::move(staging);
  m_writeMapping = true;
  return m_staging->mapped;
}

// No staging buffer is involved, so there is nothing to unmap and isMapped stays false. The wait
// covers only work recorded up to this call; work recorded later is not held back by the pointer.
void* VulkanBuffer::hostMemory() {
  if (!m_allocation || !m_allocation->mapped || m_staging) return nullptr;
  VulkanContext& ctx = vk::context();
  // Everything recorded before completes before the CPU touches the memory.
  vk::commit(ctx.fence.nextValue(), nullptr);
  return m_allocation->mapped;
}

bool VulkanBuffer::unmap() {
  if (!m_staging) return false;
  bool ok = true;
  if (m_writeMapping) {
    // A write reaches the buffer here, as a recorded copy. Without an allocation the null
    // destination makes recordCopy return false.
    ok = recordCopy(m_allocation.get(), m_staging.get(), 0, 0, m_allocation ? m_allocation->size : 0);
    m_staging.reset();  // after the GPU has copied it
  } else {
    m_staging.resetNow();  // the GPU finished with it before map returned
  }
  m_writeMapping = false;
  return ok;
}

void VulkanBuffer::bind(const SlotBinding& p_binding) const {
  // Buffers without a shader type never had their view filled in, so for them the call leaves the
  // slot as it is.
  if (!m_allocation || (!m_view.bufferView && m_view.range == 0)) return;
  vk::bindResourceSlot(p_binding, m_allocation, m_view);
}

}  // namespace cpr
