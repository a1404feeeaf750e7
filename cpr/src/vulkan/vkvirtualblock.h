// First-fit sub-allocation of one address range [0, size): the bookkeeping under the memory
// blocks of the allocator and the buffer pools. It hands out offsets only; what lives at
// them is the caller's business.
#pragma once

#include <cstdint>
#include <map>

namespace cpr {

class VirtualBlock {
 public:
  explicit VirtualBlock(uint64_t p_size = 0) : m_size(p_size) {
    if (p_size) m_free.emplace(0, p_size);
  }

  uint64_t size() const { return m_size; }
  // The lowest offset of p_alignment (a power of two) with p_size free bytes.
  bool allocate(uint64_t p_size, uint64_t p_alignment, uint64_t& r_offset);
  // Frees the allocation starting at p_offset; false when there is none.
  bool free(uint64_t p_offset);
  bool empty() const { return m_used.empty(); }
  uint64_t usedBytes() const { return m_usedBytes; }
  uint32_t allocationCount() const { return static_cast<uint32_t>(m_used.size()); }

 private:
  uint64_t m_size = 0;
  uint64_t m_usedBytes = 0;
  std::map<uint64_t, uint64_t> m_free;  // offset -> size, never adjacent
  std::map<uint64_t, uint64_t> m_used;  // offset -> size
};

}  // namespace cpr
