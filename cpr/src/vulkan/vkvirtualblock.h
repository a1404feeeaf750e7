// First-fit sub-allocation of one address range [0, size): the bookkeeping under the memory
// blocks of the allocator and the buffer pools. It hands out offsets only; what lives at
// them is the caller's business.
//
// The free ranges are kept by offset (for merging on free) and indexed, for every alignment
// up to kMaxIndexedAlignment, by the power-of-two class of the bytes they offer from their
// first aligned offset on, in offset order: the lowest fitting range is then the lowest of
// a few classes' first entries, without a walk over every free range. A block holding
// thousands of buffers (a model of thousands of parts) leaves as many alignment gaps behind
// them, and such a walk for every allocation made those loads quadratic. Larger alignments
// walk the ranges in order.
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace cpr {

class VirtualBlock {
 public:
  explicit VirtualBlock(uint64_t p_size = 0) : m_size(p_size) {
    if (p_size) addFree(0, p_size);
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
  static constexpr int kTiers = 17;  // alignments 1 to 64 KiB
  static constexpr int kClasses = 64;
  using Range = std::map<uint64_t, uint64_t>::iterator;
  void addFree(uint64_t p_offset, uint64_t p_size);
  void removeFree(Range p_range);
  void take(Range p_range, uint64_t p_aligned, uint64_t p_size);

  uint64_t m_size = 0;
  uint64_t m_usedBytes = 0;
  std::map<uint64_t, uint64_t> m_free;  // offset -> size, never adjacent
  // [t][k]: offsets of the free ranges offering [2^k, 2^(k+1)) bytes from their first offset
  // aligned to 2^t on; a range offering none is in no class of that alignment.
  std::set<uint64_t> m_index[kTiers][kClasses];
  std::map<uint64_t, uint64_t> m_used;  // offset -> size
};

}  // namespace cpr
