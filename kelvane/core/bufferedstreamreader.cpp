// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "core/bufferedstreamreader.h"

#include <algorithm>
#include <cstring>

#include "core/stream.h"

namespace orvo {

BufferedStreamReader::BufferedStreamReader(Stream* p_stream, uint32_t p_capacity)
    : m_stream(p_stream), m_capacity(std::max<uint32_t>(p_capacity, 1)), m_buffer(new uint8_t[m_capacity]) {
  m_bufferOffset = (m_stream && m_stream->isOpen()) ? m_stream->tell() : 0;
}

BufferedStreamReader::~BufferedStreamReader() = default;

// Drops whatever was unread, so callers use up the buffer first. A read that fails or gives
// nothing leaves it empty, which readByte takes as the end.
void BufferedStreamReader::refill() {
  m_position = 0;
  m_valid = 0;
  if (!m_stream || !m_stream->isOpen()) return;
  m_bufferOffset = m_stream->tell();
  int64_t got = m_stream->read(m_buffer.get(), m_capacity);
  m_valid = got > 0 ? uint32_t(got) : 0;
}

int64_t BufferedStreamReader::read(void* p_destination, int64_t p_count) {
  if (p_count <= 0) return 0;
  uint8_t* destination = static_cast<uint8_t*>(p_destination);
  int64_t available = m_valid - m_position;
  if (p_count <= available) {
    std::memcpy(destination, m_buffer.get() + m_position, size_t(p_count));
    m_position += uint32_t(p_count);
    return p_count;
  }
  // With 10 bytes buffered and 50 wanted, 10 are copied here and 40 are read directly behind them.
  if (available > 0) std::memcpy(destination, m_buffer.get() + m_position, size_t(available));
  m_position = m_valid;
  int64_t obtained = available;
  if (m_stream && m_stream->isOpen()) {
    int64_t direct = m_stream->read(destination + available, p_count - available);
    if (direct > 0) obtained += direct;
  }
  // Has to follow the direct read, because the new window starts where the stream then stands.
  refill();
  return obtained;
}

bool BufferedStreamReader::seek(int64_t p_offset) {
  // The window's end counts as inside: the buffer is then used up and the next read continues from
  // the stream without a seek.
  if (p_offset >= m_bufferOffset && p_offset <= m_bufferOffset + int64_t(m_valid)) {
    m_position = uint32_t(p_offset - m_bufferOffset);
    return true;
  }
  if (!m_stream || !m_stream->isOpen() || p_offset < 0 || !m_stream->seek(p_offset)) return false;
  m_position = 0;
  m_valid = 0;
  m_bufferOffset = m_stream->tell();
  return true;
}

bool BufferedStreamReader::atEnd() {
  // The stream runs ahead of the reader, so buffered bytes must be ruled out before its own end
  // means anything.
  if (m_position < m_valid) return false;
  return !m_stream || !m_stream->isOpen() || m_stream->atEnd();
}

}  // namespace orvo
