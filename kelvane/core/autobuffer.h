// orvo::AutoBuffer<N, T>: storage for up to N elements inline, moving to the heap beyond that.
// It tracks storage only; callers keep their own element count. Used to keep short-lived
// buffers (block headers, formatted text) off the heap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>

namespace orvo {

template <uint32_t N, class T>
class AutoBuffer {
  static_assert(std::is_trivially_copyable_v<T>, "AutoBuffer holds plain data");

 public:
  AutoBuffer() = default;
  AutoBuffer(const AutoBuffer&) = delete;
  AutoBuffer& operator=(const AutoBuffer&) = delete;
  virtual ~AutoBuffer() { freeHeap(); }

  // Makes room for exactly p_count elements. With p_keep the first min(old, new) elements
  // are carried over. False only when a heap allocation fails; the buffer is then unchanged.
  bool resize(uint32_t p_count, bool p_keep) {
    if (p_count <= N) {
      if (onHeap()) {
        if (p_keep) std::copy_n(m_data, p_count, m_inline);
        delete[] m_data;
        m_data = m_inline;
      }
      m_capacity = p_count;
      return true;
    }
    T* fresh = new (std::nothrow) T[p_count];
    if (!fresh) return false;
    if (p_keep) std::copy_n(m_data, std::min(m_capacity, p_count), fresh);
    freeHeap();
    m_data = fresh;
    m_capacity = p_count;
    return true;
  }

  void clear() {
    freeHeap();
    m_data = m_inline;
    m_capacity = 0;
  }

  uint32_t capacity() const { return m_capacity; }
  bool onHeap() const { return m_data != m_inline; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T& operator[](uint32_t p_index) { return m_data[p_index]; }
  const T& operator[](uint32_t p_index) const { return m_data[p_index]; }

 private:
  void freeHeap() {
    if (onHeap()) delete[] m_data;
  }

  T* m_data = m_inline;
  uint32_t m_capacity = 0;
  alignas(T) T m_inline[N];
};

}  // namespace orvo
