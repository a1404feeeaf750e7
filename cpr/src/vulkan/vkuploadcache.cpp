/*
 * Lends out mapped upload buffers, each tagged with the fence value of the submission being
 * recorded. A later request of the same size class takes a buffer over once its tag has completed;
 * otherwise a new one is allocated and listed. Retiring after a submission drops buffers whose tag
 * has fallen too far behind.
 */
#include "vulkan/vkuploadcache.h"

#include <bit>

#include "vulkan/vkcontext.h"

namespace cpr {

uint64_t VulkanUploadCache::classSize(uint64_t p_size) {
  // The power of two at or below the size, in quarters: 4/4, 5/4, 6/4, 7/4 of it, then 8/4.
  const uint64_t octave = std::bit_floor(p_size);
  const uint64_t quarter = octave >= 4 ? octave / 4 : 1;
  // 300 KiB has octave 256 and quarter 64, so it rounds up to 320 KiB.
  return (p_size + quarter - 1) / quarter * quarter;
}

AllocationRef VulkanUploadCache::acquire(uint64_t p_size) {
  VulkanContext& ctx = vk::context();
  if (p_size < kSmallestCached)
    return ctx.allocator.allocateBuffer(p_size, HEAP_UPLOAD, RESOURCE_STATE_GENERIC_READ, 0, false);
  const uint64_t size = classSize(p_size);
  const uint64_t recording = ctx.fence.nextValue();
  for (Kept& kept : m_buffers) {
    if (kept.size != size || kept.fenceValue == recording || !ctx.fence.isCompleted(kept.fenceValue)) continue;
    kept.fenceValue = recording;
    return kept.buffer;
  }
  AllocationRef buffer = ctx.allocator.allocateBuffer(size, HEAP_UPLOAD, RESOURCE_STATE_GENERIC_READ, 0, false);
  if (!buffer || !buffer->mapped) return AllocationRef();
  m_buffers.push_back({buffer, size, recording});
  return buffer;
}

void VulkanUploadCache::retire(uint64_t p_signalled) {
  for (size_t i = 0; i < m_buffers.size();) {
    // With 100 signalled, buffers last tagged 36 or lower go.
    if (m_buffers[i].fenceValue + kIdleSubmissions <= p_signalled) {
      m_buffers[i] = std::move(m_buffers.back());
      m_buffers.pop_back();
    } else {
      ++i;
    }
  }
}

void VulkanUploadCache::clear() { m_buffers.clear(); }

uint64_t VulkanUploadCache::bytes() const {
  uint64_t total = 0;
  for (const Kept& kept : m_buffers) total += kept.size;
  return total;
}

}  // namespace cpr
