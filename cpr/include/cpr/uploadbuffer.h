// cpr::UploadBuffer: host-visible memory the CPU fills in place and buffers upload from
// (Buffer::uploadFrom), for data that is rebuilt whole and uploaded often. Writing into it
// saves the copy into staging memory that Buffer::bufferData makes.
//
//   prepare(size) -> write the bytes at data() -> target.uploadFrom(upload, count, offset) ...
//
// The memory is kept between uses: prepare hands back the same memory while the size stays in
// its size class (the upload cache's classes) and no recorded copy still reads it. When a copy
// recorded earlier may still read it (not yet submitted, or not yet done on the GPU), prepare
// moves to a second kept memory, or makes one; the busy one is released after the GPU is done.
// The bytes of a memory prepare moved to are undefined: the caller rewrites all of them.
//
// Does not: keep its bytes across a prepare that moved, order CPU writes after GPU reads other
// than through prepare. Main thread only, like the rest of the library.
#pragma once

#include <cstdint>
#include <memory>

namespace cpr {

struct VulkanAllocation;

class UploadBuffer {
 public:
  UploadBuffer();
  ~UploadBuffer();
  UploadBuffer(const UploadBuffer&) = delete;
  UploadBuffer& operator=(const UploadBuffer&) = delete;

  // Mapped memory of at least p_size bytes that the CPU may write now; null for a size of 0
  // or when no memory can be had (no device, out of memory), and the buffer is then empty.
  void* prepare(uint64_t p_size);
  // Drops the memory (freed once the GPU is done with it); the buffer is empty.
  void release();

  // The memory of the last prepare (null when empty) and the size asked of it.
  void* data() const;
  uint64_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  // Back end: the memory's record, and the note that a copy recorded now reads it.
  VulkanAllocation* allocation() const;
  void noteRead();

 private:
  struct Memory;
  std::unique_ptr<Memory> m_memory;
  uint64_t m_size = 0;
};

}  // namespace cpr
