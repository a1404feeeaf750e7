// Streams over memory: MemoryWriteStream, a growable buffer the stream owns, and
// MemoryReadStream, a read-only view of a block somebody else owns.
//
// Archives are built and read in memory streams; clipboard payloads and asset writers hand the
// written bytes on through data() and size().
#pragma once

#include <cstdint>

#include "core/stream.h"

namespace orvo {

class MemoryWriteStream : public Stream {
 public:
  // Allocates p_initialCapacity bytes at once. p_growthStep is the least the block grows by
  // when a write does not fit.
  MemoryWriteStream(int64_t p_initialCapacity, int64_t p_growthStep);
  ~MemoryWriteStream() override;
  MemoryWriteStream(const MemoryWriteStream&) = delete;
  MemoryWriteStream& operator=(const MemoryWriteStream&) = delete;

  bool isOpen() const override { return true; }
  int64_t read(void*, int64_t) override { return 0; }
  // Grows the block when needed and copies the bytes at the position. Returns p_count, or 0
  // when the block could not grow (nothing is written then).
  int64_t write(const void* p_source, int64_t p_count) override;
  // The high-water mark: the largest position ever reached.
  int64_t size() override { return m_size; }
  int64_t tell() override { return m_position; }
  // False for a negative position or one beyond the size; later writes overwrite.
  bool seek(int64_t p_position) override;

  // The written bytes (size() of them); owned by the stream.
  const char* data() const { return m_buffer; }
  char* data() { return m_buffer; }
  int64_t capacity() const { return m_capacity; }

 private:
  char* m_buffer = nullptr;   // heap block (malloc), freed by the destructor
  int64_t m_position = 0;     // write position
  int64_t m_size = 0;         // high-water mark
  int64_t m_capacity = 0;     // size of m_buffer in bytes
  int64_t m_growthStep = 0;   // least growth of the block
};

class MemoryReadStream : public Stream {
 public:
  // A view of p_size bytes at p_block; the block is not owned and must outlive the stream.
  MemoryReadStream(const void* p_block, int64_t p_size);

  bool isOpen() const override { return m_start != nullptr || m_size == 0; }
  // Copies the smaller of p_count and the bytes left.
  int64_t read(void* p_destination, int64_t p_count) override;
  int64_t write(const void*, int64_t) override { return 0; }
  int64_t size() override { return m_size; }
  int64_t tell() override { return m_cursor - m_start; }
  // Clamps the position to [0, size]; always true. skip() past the end therefore stops at
  // the end and succeeds.
  bool seek(int64_t p_position) override;
  bool readsAt() const override { return true; }
  int64_t readAt(int64_t p_position, void* p_destination, int64_t p_count) override;

 private:
  const char* m_cursor = nullptr;  // next byte to read
  const char* m_start = nullptr;   // first byte of the block (not owned)
  int64_t m_size = 0;              // block length in bytes
};

}  // namespace orvo
