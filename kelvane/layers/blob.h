// A counted block of bytes that owns its data: the encoded chunk pictures of sparse images
// (and anything else stored as opaque bytes) are shared between copies through it, and evicted
// GPU buffers keep their contents in one (fromBuffer, createBufferFromBlob).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/smartreference.h"
#include "cpr/buffer.h"

namespace orvo {

class Blob : public SmartReferenceObject {
 public:
  Blob() = default;
  Blob(const void* p_data, uint64_t p_size) : bytes(static_cast<const uint8_t*>(p_data), static_cast<const uint8_t*>(p_data) + p_size) {}
  explicit Blob(std::vector<uint8_t>&& p_bytes) : bytes(std::move(p_bytes)) {}

  const uint8_t* data() const { return bytes.data(); }
  uint8_t* data() { return bytes.data(); }
  uint64_t size() const { return bytes.size(); }

  // A new blob: a copy of p_length bytes of p_source, or no data (size 0) for a null source;
  // null when the bytes cannot be allocated.
  static SmartReference<Blob> create(const void* p_source, uint64_t p_length);
  // A copy of the whole buffer (the size of its description) read through a mapping; null when
  // the buffer is invalid or cannot be mapped.
  static SmartReference<Blob> fromBuffer(cpr::Buffer& p_buffer);

  std::vector<uint8_t> bytes;
};

// With a blob: the descriptor's data and size become the blob's, the buffer is created from it
// and the blob reference is released; whether the buffer was created (false at once without a
// blob).
bool createBufferFromBlob(cpr::Buffer& r_buffer, SmartReference<Blob>& r_blob, cpr::BufferDesc& r_desc);

}  // namespace orvo
