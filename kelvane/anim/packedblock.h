// Cursors over the packed data blocks of imported animation and deformers.
//
// Blocks are little-endian with no padding. PackWriter writes a part only when it fits in the
// expected size and always advances, so the final offset tells whether the block had exactly
// the expected size. PackReader checks every part against the bytes left in 64 bits and
// fails instead of reading past the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace orvo {

class PackWriter {
 public:
  PackWriter(uint8_t* p_buffer, uint64_t p_size) : m_buffer(p_buffer), m_size(p_size) {}
  void bytes(const void* p_data, uint64_t p_count) {
    if (m_offset + p_count <= m_size && p_count) std::memcpy(m_buffer + m_offset, p_data, size_t(p_count));
    m_offset += p_count;
  }
  template <class T>
  void value(const T& p_value) {
    bytes(&p_value, sizeof(T));
  }
  void zeros(uint64_t p_count) {
    if (m_offset + p_count <= m_size) std::memset(m_buffer + m_offset, 0, size_t(p_count));
    m_offset += p_count;
  }
  // The string's bytes and a zero byte.
  void text(const std::string& p_text) {
    bytes(p_text.data(), p_text.size());
    zeros(1);
  }
  // Where a sub-block goes, or null when it does not fit.
  uint8_t* reserve(uint64_t p_count) {
    uint8_t* at = m_offset + p_count <= m_size ? m_buffer + m_offset : nullptr;
    m_offset += p_count;
    return at;
  }
  uint64_t offset() const { return m_offset; }

 private:
  uint8_t* m_buffer;
  uint64_t m_size;
  uint64_t m_offset = 0;
};

class PackReader {
 public:
  PackReader(const uint8_t* p_buffer, uint64_t p_size) : m_buffer(p_buffer), m_size(p_size) {}
  bool bytes(void* r_data, uint64_t p_count) {
    if (p_count > left()) return false;
    if (p_count) std::memcpy(r_data, m_buffer + m_offset, size_t(p_count));
    m_offset += p_count;
    return true;
  }
  template <class T>
  bool value(T& r_value) {
    return bytes(&r_value, sizeof(T));
  }
  // p_stored is the stored length + 1; the text is its bytes before the zero byte.
  bool text(uint32_t p_stored, std::string& r_text) {
    if (p_stored == 0 || p_stored > left()) return false;
    r_text.assign(reinterpret_cast<const char*>(m_buffer + m_offset), size_t(p_stored - 1));
    m_offset += p_stored;
    return true;
  }
  bool skip(uint64_t p_count) {
    if (p_count > left()) return false;
    m_offset += p_count;
    return true;
  }
  const uint8_t* here() const { return m_buffer + m_offset; }
  uint64_t left() const { return m_size - m_offset; }
  uint64_t offset() const { return m_offset; }

 private:
  const uint8_t* m_buffer;
  uint64_t m_size;
  uint64_t m_offset = 0;
};

}  // namespace orvo
