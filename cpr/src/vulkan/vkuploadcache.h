// Upload buffers kept for reuse: a buffer upload of 256 KiB or more takes its host-visible
// staging memory from here instead of allocating (and, on first touch, faulting in) fresh
// memory every time. Sizes are rounded up to a size class (four classes per power of two, so
// at most a quarter is unused); each class keeps the buffers it made and hands one out again
// once the fence has passed the submission that last read it. A buffer no submission has used
// for kIdleSubmissions submissions is released, so a burst of large uploads does not hold its
// memory for good.
//
// Smaller uploads are carved from the allocator's shared blocks, which is already cheap.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vulkan/vkallocation.h"

namespace cpr {

class VulkanUploadCache {
 public:
  static constexpr uint64_t kSmallestCached = 256ull << 10;
  static constexpr uint64_t kIdleSubmissions = 64;

  VulkanUploadCache() = default;
  VulkanUploadCache(const VulkanUploadCache&) = delete;
  VulkanUploadCache& operator=(const VulkanUploadCache&) = delete;
  ~VulkanUploadCache() { clear(); }

  // Mapped upload memory of at least p_size bytes that the command buffer being recorded may
  // read; empty when none can be had.
  AllocationRef acquire(uint64_t p_size);
  // After each submission (p_signalled: the value it signalled): releases idle buffers.
  void retire(uint64_t p_signalled);
  void clear();

  // The size class of an upload of p_size bytes (for p_size of kSmallestCached or more).
  static uint64_t classSize(uint64_t p_size);

  size_t bufferCount() const { return m_buffers.size(); }
  uint64_t bytes() const;

 private:
  struct Kept {
    AllocationRef buffer;
    uint64_t size = 0;
    uint64_t fenceValue = 0;  // the submission that last read it
  };
  std::vector<Kept> m_buffers;
};

}  // namespace cpr
