// A counted block of bytes that owns its data: the encoded chunk pictures of sparse images
// (and anything else stored as opaque bytes) are shared between copies through it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class Blob : public SmartReferenceObject {
 public:
  Blob() = default;
  Blob(const void* p_data, uint64_t p_size) : bytes(static_cast<const uint8_t*>(p_data), static_cast<const uint8_t*>(p_data) + p_size) {}
  explicit Blob(std::vector<uint8_t>&& p_bytes) : bytes(std::move(p_bytes)) {}

  const uint8_t* data() const { return bytes.data(); }
  uint8_t* data() { return bytes.data(); }
  uint64_t size() const { return bytes.size(); }

  std::vector<uint8_t> bytes;
};

}  // namespace orvo
