// Timestamp queries: one shared pool of 64 timestamp entries handed out in consecutive
// pairs, and the back-end part of a cpr::Query (its pair, a 16-byte read-back buffer and the
// fence value of the submission that writes it).
//
// Vulkan needs a query reset before its entry is written again, and a reset may only
// happen once the GPU is done with the entry. So an ended pair is not free at once: its
// results are copied into the read-back buffer when the command buffer is closed (outside
// any rendering scope), and the pair is reset from the host and freed once the fence has
// passed that submission.
#pragma once

#include <cstdint>
#include <vector>

#include "vulkan/vkallocation.h"

namespace cpr {

class VulkanQueryHeap {
 public:
  static constexpr uint32_t kCount = 64;

  bool init(uint32_t p_count);
  void shutdown();

  // First fit for p_count consecutive free entries among start positions
  // 0 .. count - p_count - 1; -1 when none.
  int32_t allocate(uint32_t p_count);
  void free(int32_t p_first, uint32_t p_count);
  bool inUse(uint32_t p_entry) const { return p_entry < m_count && m_inUse[p_entry]; }
  VkQueryPool pool() const { return m_pool; }

  // End of a query: copy the pair's timestamps into p_readback when the command buffer is
  // closed, then free the pair after that submission.
  void endPair(int32_t p_first, const AllocationRef& p_readback);
  // Before the command buffer is closed: records the pending copies.
  void recordCopies(VkCommandBuffer p_commands);
  // After a submission signalled p_fenceValue: the pairs copied in it retire with it.
  void submitted(uint64_t p_fenceValue);
  // Resets and frees retired pairs the fence has passed.
  void retire();

 private:
  struct Pending {
    int32_t first;
    AllocationRef readback;
    uint64_t fenceValue;  // 0 until submitted
  };

  VkQueryPool m_pool = VK_NULL_HANDLE;
  uint32_t m_count = 0;
  std::vector<uint8_t> m_inUse;
  std::vector<Pending> m_pending;
};

class VulkanQuery {
 public:
  bool onCreate(uint32_t p_type);
  bool begin();
  bool end();
  bool resultIsReady();
  // Elapsed microseconds from the read-back buffer; false when it cannot be read.
  bool getResult(uint64_t& r_microseconds);
  // Microseconds for a tick count at p_frequency ticks per second (integer arithmetic).
  static uint64_t ticksToMicroseconds(uint64_t p_ticks, uint64_t p_frequency);
  void onDestroy();

  int32_t firstEntry() const { return m_first; }
  uint64_t fenceValue() const { return m_fenceValue; }

 private:
  int32_t m_first = -1;
  AllocationRef m_readback;
  uint64_t m_fenceValue = 0;
};

}  // namespace cpr
