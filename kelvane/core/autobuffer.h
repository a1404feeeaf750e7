// orvo::AutoBuffer<N, T>: storage for up to N elements inline, moving to the heap beyond that.
// It tracks storage only; callers keep their own element count. Used to keep short-lived
// buffers (block headers, formatted text) off the heap.
//
// Character buffers also format printf-style text into themselves (format): ordinary GUI and
// log lines fit the inline bytes and never touch the heap.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <new>
#include <type_traits>

namespace orvo {

namespace detail {
// vsnprintf in the "C" locale (core/text.cpp): the length the full text needs, or -1 on a
// formatter error.
int formatInCLocale(char* p_buffer, uint32_t p_size, const char* p_format, va_list p_args);
}  // namespace detail

template <uint32_t N, class T>
class AutoBuffer {
  static_assert(std::is_trivially_copyable_v<T>, "AutoBuffer holds plain data");

 public:
  AutoBuffer() = default;
  AutoBuffer(const AutoBuffer&) = delete;
  AutoBuffer& operator=(const AutoBuffer&) = delete;
  ~AutoBuffer() { freeHeap(); }

  // Makes room for exactly p_count elements. With p_keep the first min(old, new) elements
  // are carried over. False only when a heap allocation fails; the buffer is then unchanged.
  bool resize(uint32_t p_count, bool p_keep = false) {
    if (p_count <= N) {
      if (onHeap()) {
        if (p_keep) std::copy_n(m_data, p_count, m_storage.items);
        delete[] m_data;
        m_data = m_storage.items;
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

  // Formats into the buffer, starting again in the inline storage (capacity N): while the text
  // and its terminator do not fit, the capacity grows four-fold (N, 4N, 16N, ...) and the text
  // is formatted again into a fresh heap block. False, with the buffer holding no text, when
  // the formatter reports an error, when the capacity would pass the 32-bit range, or when no
  // heap block can be had; a formatter error is never retried.
  bool formatV(const char* p_format, va_list p_args)
    requires std::is_same_v<T, char>
  {
    clear();
    uint32_t capacity = N;
    if (!p_format || !resize(capacity)) return fail();
    for (;;) {
      va_list args;
      va_copy(args, p_args);
      const int length = detail::formatInCLocale(m_data, capacity, p_format, args);
      va_end(args);
      if (length < 0) return fail();
      if (uint32_t(length) < capacity) return true;
      while (capacity <= uint32_t(length)) {
        if (capacity > UINT32_MAX / 4) return fail();
        capacity *= 4;
      }
      if (!resize(capacity)) return fail();
    }
  }
  __attribute__((format(printf, 2, 3))) bool format(const char* p_format, ...)
    requires std::is_same_v<T, char>
  {
    va_list args;
    va_start(args, p_format);
    const bool ok = formatV(p_format, args);
    va_end(args);
    return ok;
  }

  void clear() {
    freeHeap();
    m_data = m_storage.items;
    m_capacity = 0;
  }

  uint32_t capacity() const { return m_capacity; }
  bool onHeap() const { return m_data != m_storage.items; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T& operator[](uint32_t p_index) { return m_data[p_index]; }
  const T& operator[](uint32_t p_index) const { return m_data[p_index]; }

 private:
  void freeHeap() {
    if (onHeap()) delete[] m_data;
  }
  // Leaves an empty text in the inline storage.
  bool fail() {
    clear();
    if constexpr (N > 0) m_storage.items[0] = T();
    return false;
  }

  // The inline elements are left uninitialised (a buffer is made for every serializer block;
  // value-initialising the elements cost more than most blocks' writing).
  union InlineStorage {
    InlineStorage() {}
    T items[N > 0 ? N : 1];
  };

  InlineStorage m_storage;
  T* m_data = m_storage.items;
  uint32_t m_capacity = 0;
};

}  // namespace orvo
