// Constant staging: a ring of 512 KiB host-visible buffers into which every draw and
// dispatch copies its constant data; shaders read it as a dynamic uniform buffer at the
// returned offset (256-byte aligned).
//
// In video-memory mode (devices whose device-local memory is not host-coherent) each
// buffer has a device-local twin: the first staging into a buffer in a command buffer
// records one copy of the whole host buffer into the twin, which runs when the command
// buffer runs, after every constant of that command buffer has been written.
//
// A buffer is reused only after the fence has passed the submission that last read it.
#pragma once

#include <cstdint>

#include "vulkan/vkallocation.h"

namespace cpr {

class VulkanConstantStaging {
 public:
  static constexpr uint32_t kBufferSize = 0x80000;
  static constexpr uint32_t kAlignment = 256;

  struct StagingBuffer {
    StagingBuffer* next = nullptr;
    uint64_t fenceValue = 0;  // reusable once the fence has passed this
    AllocationRef upload;
    AllocationRef video;      // video-memory mode only
    uint8_t* mapped = nullptr;
    uint32_t offset = 0;
    uint64_t copiedInList = 0;  // command buffer serial that holds this buffer's copy
  };

  // Where staged constants live for the shader.
  struct Address {
    VkBuffer buffer = VK_NULL_HANDLE;  // null: staging failed
    uint32_t offset = 0;
  };

  VulkanConstantStaging() = default;
  VulkanConstantStaging(const VulkanConstantStaging&) = delete;
  VulkanConstantStaging& operator=(const VulkanConstantStaging&) = delete;
  ~VulkanConstantStaging() { clear(); }

  // Copies p_length bytes (at most kBufferSize) and returns where they are.
  Address stage(const void* p_bytes, uint32_t p_length);
  // After each submission (p_signalled: the value it signalled).
  void retire(uint64_t p_signalled);
  void clear();

  const StagingBuffer* current() const { return m_current; }
  uint32_t bufferCount() const { return m_count; }
  // Whole-buffer copies recorded in video-memory mode.
  uint64_t copiesRecorded() const { return m_copies; }

 private:
  bool create(StagingBuffer& r_buffer);
  void advance(uint64_t p_fenceValue);

  StagingBuffer* m_current = nullptr;
  uint32_t m_count = 0;
  uint64_t m_copies = 0;
};

}  // namespace cpr
