// Many small GPU buffers carved out of large blocks (the acceleration-structure pools).
//
// An allocation is named by an address: every block gets its own range of a 64-bit address
// space that belongs to the pool (Vulkan buffers have no address without the optional
// device-address feature), and getBuffer() turns an address back into the block's buffer
// and the offset inside it. Freed memory is reused only after the fence has passed the
// submission that last used it.
#pragma once

#include <cstdint>
#include <deque>

#include "vulkan/vkallocation.h"
#include "vulkan/vkvirtualblock.h"

namespace cpr {

class VulkanBufferPool {
 public:
  struct Allocation {
    uint64_t handle = 0;   // offset + 1 inside a shared block; 0 for a dedicated block
    uint64_t address = 0;  // 0: failed
  };
  struct Block {
    AllocationRef allocation;
    VirtualBlock* space = nullptr;  // null for a dedicated block
    VkBufferUsageFlags usage = 0;
    uint64_t start = 0;
    uint64_t end = 0;
    Block* next = nullptr;
  };

  VulkanBufferPool() = default;
  VulkanBufferPool(const VulkanBufferPool&) = delete;
  VulkanBufferPool& operator=(const VulkanBufferPool&) = delete;
  ~VulkanBufferPool() { clear(); }

  void init(HeapType p_heap, uint32_t p_initialState, uint64_t p_blockSize, bool p_evictable);
  // Frees every block (shutdown).
  void clear();

  Allocation allocate(uint64_t p_size, uint64_t p_alignment, VkBufferUsageFlags p_usage);
  // Nothing for address 0; p_immediate frees at once, otherwise after the coming submission.
  void deallocate(const Allocation& p_allocation, bool p_immediate);
  void deallocateMemoryImmediate(uint64_t p_address);
  // The block holding p_address (and the offset of the address in it), or none.
  AllocationRef getBuffer(uint64_t p_address, uint64_t* r_offset = nullptr) const;
  void placeBarrierUAV(VkCommandBuffer p_commands, uint64_t p_address);
  // After each submission: frees the queued allocations the fence has passed.
  void retire();
  void releaseBuffer(Block* p_block);

  const Block* firstBlock() const { return m_first; }
  size_t queuedFrees() const { return m_deferred.size(); }

 private:
  struct DeferredFree {
    uint64_t handle;
    uint64_t address;
    uint64_t fenceValue;
  };

  Block* createBlock(uint64_t p_size, VkBufferUsageFlags p_usage, bool p_shared);
  Block* findBlock(uint64_t p_address) const;

  HeapType m_heap = HEAP_DEFAULT;
  uint32_t m_initialState = 0;
  bool m_evictable = false;
  uint64_t m_blockSize = 0;
  uint64_t m_nextAddress = 1ull << 16;
  Block* m_first = nullptr;
  std::deque<DeferredFree> m_deferred;
};

}  // namespace cpr
