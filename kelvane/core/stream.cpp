/*
 * Fallback stream operations composed from the virtual write, flush, seek, tell and size, which a
 * derived stream may replace.
 */
#include "core/stream.h"

namespace orvo {

int64_t Stream::writeFlush(const void* p_source, int64_t p_count, StreamChunk** r_chunk) {
  int64_t written = write(p_source, p_count);
  bool flushed = flush();
  if (r_chunk) *r_chunk = nullptr;
  return flushed ? written : -1;
}

bool Stream::writeFlushEach(const char* p_source, const uint32_t* p_sizes, uint64_t p_count) {
  bool ok = true;
  for (uint64_t i = 0; i < p_count; ++i) {
    if (write(p_source, p_sizes[i]) != int64_t(p_sizes[i])) ok = false;
    if (!flush()) ok = false;
    // Advances by the size asked, even after a short write: with sizes 3 and 5 the third piece
    // starts at offset 8.
    p_source += p_sizes[i];
  }
  return ok;
}

bool Stream::skip(int64_t p_count) {
  if (p_count == 0) return true;
  return seek(tell() + p_count);
}

bool Stream::atEnd() { return tell() >= size(); }

int64_t Stream::readAt(int64_t, void*, int64_t) { return 0; }

}  // namespace orvo
