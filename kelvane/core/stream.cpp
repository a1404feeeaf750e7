#include "core/stream.h"

namespace orvo {

int64_t Stream::writeFlush(const void* p_source, int64_t p_count, StreamChunk** r_chunk) {
  int64_t written = write(p_source, p_count);
  bool flushed = flush();
  if (r_chunk) *r_chunk = nullptr;
  return flushed ? written : -1;
}

bool Stream::skip(int64_t p_count) {
  if (p_count == 0) return true;
  return seek(tell() + p_count);
}

bool Stream::atEnd() { return tell() >= size(); }

int64_t Stream::readAt(int64_t, void*, int64_t) { return 0; }

}  // namespace orvo
