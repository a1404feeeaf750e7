/*
 * Hands out space for constant data from a circular, singly linked list of mapped upload buffers.
 * stage appends at the current buffer's offset and calls advance when the data no longer fits;
 * advance moves to a buffer the fence has passed or links in a new one. A buffer is left with its
 * offset back at 0 and the fence value of its last reader, so whichever one advance finds is ready
 * to fill from the start.
 */
#include "vulkan/vkconstantstaging.h"

#include <cstring>

#include "cpr/error.h"
#include "vulkan/vkcontext.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkconstantstaging";

namespace {
constexpr VkBufferUsageFlags kConstantUsage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
}

// Succeeds only with a mapped buffer, because stage writes through the pointer without testing it.
bool VulkanConstantStaging::create(StagingBuffer& r_buffer) {
  VulkanAllocator& allocator = vk::context().allocator;
  r_buffer.upload = allocator.allocateBuffer(kBufferSize, HEAP_UPLOAD, RESOURCE_STATE_GENERIC_READ, kConstantUsage, false);
  if (!r_buffer.upload) return false;
  r_buffer.mapped = r_buffer.upload->mapped;
  if (!r_buffer.mapped) {
    CPR_ERROR(ERROR_STAGING_MAP_FAILED, "cpr::VulkanConstantStaging::StagingBuffer::StagingBuffer",
              "failed to map constant buffer");
    r_buffer.upload.reset();
    return false;
  }
  return true;
}

void VulkanConstantStaging::advance(uint64_t p_fenceValue) {
  // Kept so that a failed allocation can undo the two assignments below; an offset left at 0 would
  // let stage overwrite constants the GPU has yet to read.
  const uint32_t oldOffset = m_current->offset;
  const uint64_t oldFence = m_current->fenceValue;
  m_current->offset = 0;
  m_current->fenceValue = p_fenceValue;
  VulkanFence& fence = vk::context().fence;
  for (StagingBuffer* buffer = m_current->next; buffer != m_current; buffer = buffer->next) {
    if (fence.isCompleted(buffer->fenceValue)) {
      m_current = buffer;
      return;
    }
  }
  StagingBuffer* buffer = new StagingBuffer();
  if (!create(*buffer)) {
    delete buffer;
    // Stays on the current buffer, untouched; the caller sees that it is full.
    m_current->offset = oldOffset;
    m_current->fenceValue = oldFence;
    return;
  }
  // Linked in right behind the current buffer, which keeps the list closed; the search above
  // relies on coming back to m_current to end.
  buffer->next = m_current->next;
  m_current->next = buffer;
  m_current = buffer;
  ++m_count;
}

VulkanConstantStaging::Address VulkanConstantStaging::stage(const void* p_bytes, uint32_t p_length) {
  const char* kFunction = "cpr::VulkanConstantStaging::stage";
  Address address;
  if (p_length > kBufferSize) {
    CPR_ERRORF(ERROR_STAGING_TOO_LARGE, kFunction, "constant data of %u bytes exceeds the staging buffer", p_length);
    return address;
  }
  VulkanContext& ctx = vk::context();
  if (!m_current) {
    StagingBuffer* buffer = new StagingBuffer();
    if (!create(*buffer)) {
      delete buffer;
      return address;
    }
    // A single buffer points to itself, so advance finds no other candidate and clear still works.
    buffer->next = buffer;
    m_current = buffer;
    m_count = 1;
  }
  // At offset 524032 a length of 256 ends exactly at 524288 and fits, while 300 bytes would need
  // another buffer.
  if (m_current->offset + p_length > kBufferSize) {
    advance(ctx.fence.nextValue());
    if (m_current->offset + p_length > kBufferSize) return address;  // no buffer could be had
  }
  StagingBuffer& buffer = *m_current;

  VkBuffer target = buffer.upload->buffer;
  if (ctx.uploadStaging) {
    if (!buffer.video) {
      buffer.video = ctx.allocator.allocateBuffer(kBufferSize, HEAP_DEFAULT, RESOURCE_STATE_COPY_DEST, kConstantUsage,
                                                  false);
      if (!buffer.video) return address;
    }
    target = buffer.video->buffer;
    // The serial starts at 1 and copiedInList at 0, so a new buffer gets its copy on first use.
    // Later calls in the same command buffer skip it, as the copy already covers the whole buffer.
    if (buffer.copiedInList != ctx.commandListSerial) {
      // One copy of the whole host buffer per command buffer; it runs when the command
      // buffer runs, after every constant of it has been written.
      VkCommandBuffer commands = vk::commandBuffer();
      vk::transitionResource(commands, buffer.video.get(), RESOURCE_STATE_COPY_DEST);
      VkBufferCopy region{0, 0, kBufferSize};
      vkCmdCopyBuffer(commands, buffer.upload->buffer, buffer.video->buffer, 1, &region);
      vk::transitionResource(commands, buffer.video.get(), RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
      vk::markUsed(buffer.upload.get());
      buffer.copiedInList = ctx.commandListSerial;
      ++m_copies;
    }
  }

  std::memcpy(buffer.mapped + buffer.offset, p_bytes, p_length);
  address.buffer = target;
  address.offset = buffer.offset;
  // Rounds up to the next multiple of 256: 300 bytes advance the offset by 512, 256 bytes by 256.
  buffer.offset += (p_length + kAlignment - 1) / kAlignment * kAlignment;
  // The buffer is read by the command buffer being recorded.
  buffer.fenceValue = ctx.fence.nextValue();
  return address;
}

void VulkanConstantStaging::retire(uint64_t p_signalled) {
  // In video-memory mode every command buffer starts on a fresh buffer, because a buffer's
  // one copy belongs to one command buffer.
  if (m_current && vk::context().uploadStaging && m_current->offset > 0) advance(p_signalled);
}

void VulkanConstantStaging::clear() {
  if (!m_current) return;
  StagingBuffer* buffer = m_current->next;
  // Cuts the ring into a chain that ends at m_current, so the loop deletes each buffer once, even
  // when there is just one.
  m_current->next = nullptr;
  while (buffer) {
    StagingBuffer* next = buffer->next;
    delete buffer;
    buffer = next;
  }
  m_current = nullptr;
  m_count = 0;
}

}  // namespace cpr
