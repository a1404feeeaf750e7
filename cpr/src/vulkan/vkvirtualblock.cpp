#include "vulkan/vkvirtualblock.h"

#include <iterator>

namespace cpr {

namespace {

// k with 2^k <= p_size < 2^(k+1); p_size > 0.
int sizeClass(uint64_t p_size) { return 63 - __builtin_clzll(p_size); }

// Where an allocation would start in the free range, or false when it does not fit.
bool fits(uint64_t p_start, uint64_t p_length, uint64_t p_size, uint64_t p_alignment, uint64_t& r_aligned) {
  const uint64_t end = p_start + p_length;
  const uint64_t aligned = (p_start + p_alignment - 1) & ~(p_alignment - 1);
  if (aligned < p_start || aligned + p_size > end || aligned + p_size < aligned) return false;
  r_aligned = aligned;
  return true;
}

}  // namespace

void VirtualBlock::addFree(uint64_t p_offset, uint64_t p_size) {
  m_free.emplace(p_offset, p_size);
  m_byClass[sizeClass(p_size)].insert(p_offset);
}

void VirtualBlock::removeFree(std::map<uint64_t, uint64_t>::iterator p_range) {
  m_byClass[sizeClass(p_range->second)].erase(p_range->first);
  m_free.erase(p_range);
}

bool VirtualBlock::allocate(uint64_t p_size, uint64_t p_alignment, uint64_t& r_offset) {
  if (p_size == 0) p_size = 1;
  if (p_alignment == 0) p_alignment = 1;
  // The lowest fitting range of each class that can hold p_size bytes; the lowest of those is
  // the first fit over all ranges. In a class whose every range holds p_size plus the worst
  // padding, its first range fits; in the classes below that, ranges are tried in order.
  const uint64_t sure = p_size + (p_alignment - 1) < p_size ? ~uint64_t(0) : p_size + (p_alignment - 1);
  bool found = false;
  uint64_t bestStart = 0, bestAligned = 0;
  for (int k = sizeClass(p_size); k < kClasses; ++k) {
    const std::set<uint64_t>& offsets = m_byClass[k];
    if (offsets.empty() || (found && *offsets.begin() >= bestStart)) continue;
    const bool certain = (uint64_t(1) << k) >= sure;
    for (uint64_t start : offsets) {
      if (found && start >= bestStart) break;
      uint64_t aligned = 0;
      if (fits(start, m_free.find(start)->second, p_size, p_alignment, aligned)) {
        found = true;
        bestStart = start;
        bestAligned = aligned;
        break;
      }
      if (certain) break;
    }
  }
  if (!found) return false;
  auto range = m_free.find(bestStart);
  const uint64_t end = range->first + range->second;
  removeFree(range);
  if (bestAligned > bestStart) addFree(bestStart, bestAligned - bestStart);
  if (bestAligned + p_size < end) addFree(bestAligned + p_size, end - bestAligned - p_size);
  m_used.emplace(bestAligned, p_size);
  m_usedBytes += p_size;
  r_offset = bestAligned;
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
