#include "vulkan/vkvirtualblock.h"

#include <iterator>

namespace cpr {

bool VirtualBlock::allocate(uint64_t p_size, uint64_t p_alignment, uint64_t& r_offset) {
  if (p_size == 0) p_size = 1;
  if (p_alignment == 0) p_alignment = 1;
  for (auto it = m_free.begin(); it != m_free.end(); ++it) {
    uint64_t start = it->first;
    uint64_t end = start + it->second;
    uint64_t aligned = (start + p_alignment - 1) & ~(p_alignment - 1);
    if (aligned < start || aligned + p_size > end || aligned + p_size < aligned) continue;
    m_free.erase(it);
    if (aligned > start) m_free.emplace(start, aligned - start);
    if (aligned + p_size < end) m_free.emplace(aligned + p_size, end - aligned - p_size);
    m_used.emplace(aligned, p_size);
    m_usedBytes += p_size;
    r_offset = aligned;
    return true;
  }
  return false;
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
      m_free.erase(prev);
    }
  }
  if (next != m_free.end() && start + size == next->first) {
    size += next->second;
    m_free.erase(next);
  }
  m_free.emplace(start, size);
  return true;
}

}  // namespace cpr
