// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PagedArray: an append-only array in pages of 2^20 elements, for readers of very large text
// files. A page is allocated whole when its first element is appended and never moves, so
// growing never copies what was read; the page table grows as the count does. The first page
// alone starts small and doubles up to the page size, so that a file of many small parts does
// not reserve a whole page for each. Pages are mesh arrays (mesh/mesh.h): a full page comes
// from the kernel on huge pages. T must be trivially copyable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/mesh.h"

namespace orvo {

template <typename T>
class PagedArray {
 public:
  static constexpr uint32_t kPageShift = 20;
  static constexpr uint64_t kPageSize = uint64_t(1) << kPageShift;
  static constexpr uint64_t kPageMask = kPageSize - 1;

  uint64_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }

  void push(const T& p_value) {
    const uint64_t page = m_count >> kPageShift;
    if (page == 0 && m_count == m_firstCapacity) growFirstPage();
    else if (page == m_pages.size()) m_pages.push_back(allocateMeshArray<T>(kPageSize, false));
    m_pages[page][m_count & kPageMask] = p_value;
    ++m_count;
  }
  T& operator[](uint64_t p_index) { return m_pages[p_index >> kPageShift][p_index & kPageMask]; }
  const T& operator[](uint64_t p_index) const { return m_pages[p_index >> kPageShift][p_index & kPageMask]; }

  // Elements [p_first, p_first + p_count) into r_destination, page after page.
  void copyOut(T* r_destination, uint64_t p_first, uint64_t p_count) const {
    while (p_count > 0) {
      const uint64_t offset = p_first & kPageMask;
      const uint64_t run = std::min<uint64_t>(p_count, kPageSize - offset);
      std::memcpy(r_destination, &m_pages[p_first >> kPageShift][offset], run * sizeof(T));
      r_destination += run;
      p_first += run;
      p_count -= run;
    }
  }

 private:
  void growFirstPage() {
    const uint64_t capacity = m_firstCapacity == 0 ? 16 : std::min(kPageSize, m_firstCapacity * 2);
    MeshArray<T> grown = allocateMeshArray<T>(capacity, false);
    if (m_count) std::memcpy(grown.get(), m_pages[0].get(), m_count * sizeof(T));
    if (m_pages.empty()) m_pages.emplace_back(std::move(grown));
    else m_pages[0] = std::move(grown);
    m_firstCapacity = capacity;
  }

  std::vector<MeshArray<T>> m_pages;
  uint64_t m_firstCapacity = 0;
  uint64_t m_count = 0;
};

}  // namespace orvo
