// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BufferedStreamReader: a read buffer over an orvo::Stream for readers that take a file apart
// in many small reads (PSD documents, Radiance pictures, model files).
//
// The buffer holds a window of the stream: m_bufferOffset is the stream position of its first
// byte, m_position the next byte to hand out, m_valid the bytes it holds. Large reads bypass the
// buffer. Sections are skipped with seek(tell() + length), which stays inside the buffer when it
// can and otherwise seeks the stream, so a forward-only stream works as long as nothing is
// skipped beyond the buffer.
//
// It does not own the stream and never writes. Not thread-safe: one reader per thread.
#pragma once

#include <cstdint>
#include <memory>

namespace orvo {

class Stream;

class BufferedStreamReader {
 public:
  // A reader over p_stream (not owned) with a buffer of p_capacity bytes (at least 1). The
  // buffer starts empty at the stream's current position.
  BufferedStreamReader(Stream* p_stream, uint32_t p_capacity);
  ~BufferedStreamReader();
  BufferedStreamReader(const BufferedStreamReader&) = delete;
  BufferedStreamReader& operator=(const BufferedStreamReader&) = delete;

  // Starts the buffer at the stream's current position and fills it with up to the capacity.
  void refill();
  // Copies up to p_count bytes; what the buffer lacks comes straight from the stream, after
  // which the buffer is refilled. Returns the number of bytes obtained.
  int64_t read(void* p_destination, int64_t p_count);
  // One byte: 1 when one was read, 0 (p_destination untouched) at the end of the data.
  int readByte(uint8_t* p_destination) {
    if (m_position >= m_valid) {
      refill();
      if (m_valid == 0) return 0;
    }
    *p_destination = m_buffer[m_position++];
    return 1;
  }
  // Moves to an absolute stream offset: inside the buffer when it holds that offset, else the
  // stream seeks and the buffer empties. False when the stream cannot seek there.
  bool seek(int64_t p_offset);
  // Moves p_count bytes forward: seek(tell() + p_count).
  bool skip(int64_t p_count) { return seek(tell() + p_count); }
  // The stream offset of the next byte read.
  int64_t tell() const { return m_bufferOffset + m_position; }
  // True when the buffer is used up and the stream is at its end.
  bool atEnd();

  Stream* stream() const { return m_stream; }

 private:
  Stream* m_stream = nullptr;             // not owned
  uint32_t m_capacity = 0;                // buffer size in bytes
  uint32_t m_valid = 0;                   // bytes of the buffer holding stream data
  std::unique_ptr<uint8_t[]> m_buffer;    // m_capacity bytes
  uint32_t m_position = 0;                // next byte to hand out, 0..m_valid
  int64_t m_bufferOffset = 0;             // stream offset of m_buffer[0]
};

}  // namespace orvo
