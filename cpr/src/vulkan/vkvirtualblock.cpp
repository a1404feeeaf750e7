#include "vulkan/vkvirtualblock.h"

#include <iterator>

namespace cpr {

namespace {

// k with 2^k <= p_value < 2^(k+1); p_value > 0.
int sizeClass(uint64_t p_value) { return 63 - __builtin_clzll(p_value); }

// The bytes of the range [p_start, p_start + p_length) from its first offset aligned to
// p_alignment on (0 when that offset lies past its end).
uint64_t offered(uint64_t p_start, uint64_t p_length, uint64_t p_alignment) {
  const uint64_t end = p_start + p_length;
  const uint64_t aligned = (p_start + p_alignment - 1) & ~(p_alignment - 1);
  return aligned < p_start || aligned >= end ? 0 : end - aligned;
}

uint64_t alignUp(uint64_t p_value, uint64_t p_alignment) { return (p_value + p_alignment - 1) & ~(p_alignment - 1); }

}  // namespace

void VirtualBlock::addFree(uint64_t p_offset, uint64_t p_size) {
  m_free.emplace(p_offset, p_size);
  for (int t = 0; t < kTiers; ++t)
    if (const uint64_t bytes = offered(p_offset, p_size, uint64_t(1) << t)) m_index[t][sizeClass(bytes)].insert(p_offset);
}

void VirtualBlock::removeFree(Range p_range) {
  for (int t = 0; t < kTiers; ++t)
    if (const uint64_t bytes = offered(p_range->first, p_range->second, uint64_t(1) << t))
      m_index[t][sizeClass(bytes)].erase(p_range->first);
  m_free.erase(p_range);
}

void VirtualBlock::take(Range p_range, uint64_t p_aligned, uint64_t p_size) {
  const uint64_t start = p_range->first;
  const uint64_t end = start + p_range->second;
  removeFree(p_range);
  if (p_aligned > start) addFree(start, p_aligned - start);
  if (p_aligned + p_size < end) addFree(p_aligned + p_size, end - p_aligned - p_size);
  m_used.emplace(p_aligned, p_size);
  m_usedBytes += p_size;
}

bool VirtualBlock::allocate(uint64_t p_size, uint64_t p_alignment, uint64_t& r_offset) {
  if (p_size == 0) p_size = 1;
  if (p_alignment == 0) p_alignment = 1;
  const int tier = sizeClass(p_alignment);
  if (tier >= kTiers) {
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
      if (offered(it->first, it->second, p_alignment) < p_size) continue;
      r_offset = alignUp(it->first, p_alignment);
      take(it, r_offset, p_size);
      return true;
    }
    return false;
  }
  // Every range of a class above p_size's own offers more than p_size: its first one is that
  // class's lowest fit. In p_size's own class the ranges are tried in order.
  const int own = sizeClass(p_size);
  bool found = false;
  uint64_t best = 0;
  for (int k = own; k < kClasses; ++k) {
    const std::set<uint64_t>& offsets = m_index[tier][k];
    if (offsets.empty() || (found && *offsets.begin() >= best)) continue;
    if (k > own) {
      found = true;
      best = *offsets.begin();
      continue;
    }
    for (uint64_t start : offsets) {
      if (offered(start, m_free.find(start)->second, p_alignment) >= p_size) {
        found = true;
        best = start;
        break;
      }
    }
  }
  if (!found) return false;
  const Range range = m_free.find(best);
  r_offset = alignUp(range->first, p_alignment);
  take(range, r_offset, p_size);
  return true;
}

bool VirtualBlock::free(uint64_t p_offset) {
  auto used = m_used.find(p_offset);
  if (used == m_used.end()) return false;
  uint64_t start = used->first;
  uint64_t size = used->second;
  m_used.erase(used);
  m_usedBytes -= size;
  // Merge with the free neighbours on both sides.
  auto next = m_free.lower_bound(start);
  if (next != m_free.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      size += prev->second;
      removeFree(prev);
    }
  }
  if (next != m_free.end() && start + size == next->first) {
    size += next->second;
    removeFree(next);
  }
  addFree(start, size);
  return true;
}

}  // namespace cpr
