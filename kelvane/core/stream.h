// orvo::Stream: the one byte-stream interface under all binary input and output.
//
// The serializer, the image and model readers and writers, the archive code and the text-file
// functions all read and write through it. Implementations here: FileStream (filestream.h),
// MemoryWriteStream and MemoryReadStream (memorystream.h); the undo history has its own.
//
// No stream operation logs or throws. Failures show as results: isOpen() false, read/write
// returning fewer bytes than asked, seek/skip/flush false. A stream is used by one thread at a
// time and has no locks, except for readAt on a stream whose readsAt() is true: that may be
// called from several threads at once (while no other operation runs), so that a reader can
// take disjoint stretches of a large body in parallel.
#pragma once

#include <cstdint>

namespace orvo {

// A chunk kept by a stream that keeps whole chunks (the undo history's); defined by that
// stream. Other streams never hand one out.
class StreamChunk;

class Stream {
 public:
  virtual ~Stream() = default;

  // True when the stream can be used.
  virtual bool isOpen() const = 0;
  // Copies up to p_count bytes; returns the number copied.
  virtual int64_t read(void* p_destination, int64_t p_count) = 0;
  // Stores p_count bytes; returns the number stored (fewer means the write failed).
  virtual int64_t write(const void* p_source, int64_t p_count) = 0;
  // Pushes buffered data to its destination. False when the stream knows that data it was
  // given earlier did not arrive (a file stream after a short write).
  virtual bool flush() { return true; }
  // Writes a whole chunk at once. A chunk-keeping stream may keep the chunk and report it
  // through r_chunk; the default writes, flushes, sets r_chunk to null and returns what write
  // returned, or -1 when the flush reported failure.
  virtual int64_t writeFlush(const void* p_source, int64_t p_count, StreamChunk** r_chunk = nullptr);
  // Writes p_count pieces lying back to back at p_source (p_sizes[i] bytes each), each one
  // followed by a flush, as blocks written one by one are; false when a write or a flush
  // failed. A chunk-keeping stream may take a run of pieces equal to its previous chunks faster.
  virtual bool writeFlushEach(const char* p_source, const uint32_t* p_sizes, uint64_t p_count);
  // Total size in bytes.
  virtual int64_t size() = 0;
  // Current position.
  virtual int64_t tell() = 0;
  // Moves to an absolute position; true on success.
  virtual bool seek(int64_t p_position) = 0;
  // Moves forward by p_count bytes; a count of 0 succeeds at once.
  virtual bool skip(int64_t p_count);
  // True when nothing is left to read (the position is at or beyond the size).
  virtual bool atEnd();
  // True when readAt works: positioned reads that leave the position alone.
  virtual bool readsAt() const { return false; }
  // Copies up to p_count bytes from p_position on without moving the position; returns the
  // number copied (0 when the stream has no positioned reads).
  virtual int64_t readAt(int64_t p_position, void* p_destination, int64_t p_count);
};

}  // namespace orvo
