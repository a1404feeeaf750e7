#include "core/memorystream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvo {

MemoryWriteStream::MemoryWriteStream(int64_t p_initialCapacity, int64_t p_growthStep)
    : m_growthStep(std::max<int64_t>(p_growthStep, 0)) {
  if (p_initialCapacity > 0) {
    m_buffer = static_cast<char*>(std::malloc(static_cast<size_t>(p_initialCapacity)));
    if (m_buffer) m_capacity = p_initialCapacity;
  }
}

MemoryWriteStream::~MemoryWriteStream() { std::free(m_buffer); }

int64_t MemoryWriteStream::write(const void* p_source, int64_t p_count) {
  if (p_count <= 0) return 0;
  if (m_position + p_count > m_capacity) {
    int64_t missing = m_position + p_count - m_capacity;
    int64_t grown = m_capacity + std::max(m_growthStep, missing);
    char* fresh = static_cast<char*>(std::realloc(m_buffer, static_cast<size_t>(grown)));
    if (!fresh) return 0;
    m_buffer = fresh;
    m_capacity = grown;
  }
  std::memcpy(m_buffer + m_position, p_source, static_cast<size_t>(p_count));
  m_position += p_count;
  m_size = std::max(m_size, m_position);
  return p_count;
}

bool MemoryWriteStream::seek(int64_t p_position) {
  if (p_position < 0 || p_position > m_size) return false;
  m_position = p_position;
  return true;
}

MemoryReadStream::MemoryReadStream(const void* p_block, int64_t p_size)
    : m_cursor(static_cast<const char*>(p_block)),
      m_start(static_cast<const char*>(p_block)),
      m_size(std::max<int64_t>(p_size, 0)) {}

int64_t MemoryReadStream::read(void* p_destination, int64_t p_count) {
  if (p_count <= 0 || !m_start) return 0;
  int64_t left = m_size - (m_cursor - m_start);
  int64_t n = std::min(p_count, left);
  if (n <= 0) return 0;
  std::memcpy(p_destination, m_cursor, static_cast<size_t>(n));
  m_cursor += n;
  return n;
}

int64_t MemoryReadStream::readAt(int64_t p_position, void* p_destination, int64_t p_count) {
  if (p_count <= 0 || !m_start || p_position < 0 || p_position >= m_size) return 0;
  const int64_t n = std::min(p_count, m_size - p_position);
  std::memcpy(p_destination, m_start + p_position, static_cast<size_t>(n));
  return n;
}

bool MemoryReadStream::seek(int64_t p_position) {
  if (!m_start) return true;  // a null block has no bytes to move over
  m_cursor = m_start + std::clamp<int64_t>(p_position, 0, m_size);
  return true;
}

}  // namespace orvo
