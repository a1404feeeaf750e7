/*
 * Hands out pieces of larger buffers, named by addresses in a number range the pool invents
 * itself. Requests below the block size share a block through its VirtualBlock; others get a
 * buffer of their own, marked by a null space. Every later call finds the block again from the
 * address alone. Frees normally wait in a queue until the fence passes the submission being
 * recorded, and retire must be called for them to take effect.
 */
#include "vulkan/vkbufferpool.h"

#include "cpr/error.h"
#include "vulkan/vkcontext.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkbufferpool";

namespace {
constexpr uint64_t kAddressAlignment = 1ull << 16;
}

// Only stores settings; the first allocate creates the first block.
void VulkanBufferPool::init(HeapType p_heap, uint32_t p_initialState, uint64_t p_blockSize, bool p_evictable) {
  m_heap = p_heap;
  m_initialState = p_initialState;
  m_blockSize = p_blockSize;
  m_evictable = p_evictable;
}

// Pending frees are dropped because their blocks go as well. Addresses handed out earlier are no
// longer found afterwards.
void VulkanBufferPool::clear() {
  m_deferred.clear();
  while (m_first) {
    Block* block = m_first;
    m_first = block->next;
    delete block->space;
    delete block;  // drops the allocation reference
  }
}

VulkanBufferPool::Block* VulkanBufferPool::createBlock(uint64_t p_size, VkBufferUsageFlags p_usage, bool p_shared) {
  VkBufferUsageFlags usage = p_usage | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  AllocationRef allocation = vk::context().allocator.allocateBuffer(p_size, m_heap, m_initialState, usage, m_evictable);
  if (!allocation) return nullptr;
  Block* block = new Block();
  block->allocation = std::move(allocation);
  // Holds the usage as requested, without the storage bit added above; allocate matches against
  // this value.
  block->usage = p_usage;
  block->space = p_shared ? new VirtualBlock(p_size) : nullptr;
  // Each block gets its own range of the pool's address space.
  block->start = m_nextAddress;
  block->end = block->start + p_size;
  // Rounds up to the next 64 KiB: a block from 0x10000 with 100000 bytes ends at 0x286A0, and the
  // next starts at 0x30000. Nothing here lowers the counter, so a stale address cannot fall into a
  // newer block.
  m_nextAddress = (block->end + kAddressAlignment - 1) & ~(kAddressAlignment - 1);
  // Appended: blocks stay in creation order.
  Block** link = &m_first;
  while (*link) link = &(*link)->next;
  *link = block;
  return block;
}

VulkanBufferPool::Allocation VulkanBufferPool::allocate(uint64_t p_size, uint64_t p_alignment,
                                                        VkBufferUsageFlags p_usage) {
  Allocation result;
  // A request of exactly the block size already takes the path for a buffer of its own.
  if (p_size < m_blockSize) {
    Block* chosen = nullptr;
    uint64_t offset = 0;
    for (Block* block = m_first; block; block = block->next) {
      // The block must offer every requested bit: one made for vertex and index data serves a
      // vertex request, but not the other way round.
      if (!block->space || (block->usage & p_usage) != p_usage) continue;
      if (block->space->allocate(p_size, p_alignment, offset)) {
        chosen = block;
        break;
      }
    }
    if (!chosen) {
      chosen = createBlock(m_blockSize, p_usage, true);
      if (!chosen || !chosen->space->allocate(p_size, p_alignment, offset)) return result;
    }
    vk::markUsed(chosen->allocation.get());
    // One is added so that the piece at offset 0 still has a non-zero handle.
    result.handle = offset + 1;
    result.address = chosen->start + offset;
    return result;
  }
  Block* block = createBlock(p_size, p_usage, false);
  if (!block) return result;
  vk::markUsed(block->allocation.get());
  result.address = block->start;
  return result;
}

// The end is exclusive, and any address inside a block finds it. The gaps left by rounding belong
// to no block.
VulkanBufferPool::Block* VulkanBufferPool::findBlock(uint64_t p_address) const {
  for (Block* block = m_first; block; block = block->next)
    if (p_address >= block->start && p_address < block->end) return block;
  return nullptr;
}

// Address 0 stands for no allocation and is ignored. With p_immediate the caller vouches that the
// GPU has finished with the memory, as the range can be handed out again at once.
void VulkanBufferPool::deallocate(const Allocation& p_allocation, bool p_immediate) {
  if (!p_allocation.address) return;
  if (p_immediate) {
    deallocateMemoryImmediate(p_allocation.address);
    return;
  }
  m_deferred.push_back({p_allocation.handle, p_allocation.address, vk::context().fence.nextValue()});
}

void VulkanBufferPool::deallocateMemoryImmediate(uint64_t p_address) {
  Block* block = findBlock(p_address);
  if (!block) {
    CPR_ERROR(ERROR_POOL_ADDRESS_NOT_FOUND, "cpr::VulkanBufferPool::deallocateMemoryImmediate",
              "cannot deallocate buffer pool memory - address not found in buffer pool");
    return;
  }
  if (block->space) {
    // The space works with offsets inside the block, so this must be the exact address that
    // allocate returned.
    block->space->free(p_address - block->start);
    // releaseBuffer deletes the block, so it must not be touched after this.
    if (block->space->empty()) releaseBuffer(block);
  } else {
    releaseBuffer(block);
  }
}

// The returned reference keeps the buffer alive even if the pool drops the block. r_offset is left
// unwritten when the address is not found.
AllocationRef VulkanBufferPool::getBuffer(uint64_t p_address, uint64_t* r_offset) const {
  Block* block = findBlock(p_address);
  if (!block) return AllocationRef();
  if (r_offset) *r_offset = p_address - block->start;
  return block->allocation;
}

void VulkanBufferPool::placeBarrierUAV(VkCommandBuffer p_commands, uint64_t p_address) {
  Block* block = findBlock(p_address);
  if (!block) {
    CPR_ERROR(ERROR_POOL_BARRIER_NOT_FOUND, "cpr::VulkanBufferPool::placeBarrierUAV",
              "cannot place UAV barrier - address not found in buffer pool");
    return;
  }
  // The barrier is given the block's record, not the range of the one allocation at this address.
  vk::uavBarrier(p_commands, block->allocation.get());
}

void VulkanBufferPool::retire() {
  if (m_deferred.empty()) return;
  uint64_t completed = vk::context().fence.completedValue();
  // Entries are queued with the fence value of their time, so the oldest is in front and the loop
  // can stop at the first one still in flight.
  while (!m_deferred.empty() && m_deferred.front().fenceValue <= completed) {
    uint64_t address = m_deferred.front().address;
    m_deferred.pop_front();
    deallocateMemoryImmediate(address);
  }
}

void VulkanBufferPool::releaseBuffer(Block* p_block) {
  // Walks the links rather than the blocks, so removing the first block needs no special case.
  Block** link = &m_first;
  while (*link && *link != p_block) link = &(*link)->next;
  if (!*link) {
    CPR_ERROR(ERROR_POOL_BLOCK_NOT_FOUND, "cpr::VulkanBufferPool::releaseBuffer",
              "buffer cannot be released, not found in pool");
    return;
  }
  *link = p_block->next;
  delete p_block->space;
  delete p_block;  // the allocation itself goes through deferred release
}

}  // namespace cpr
