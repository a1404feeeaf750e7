// The 12-bit dictionary compressor whose output the web-viewer package export stores.
//
// Codes are 12 bits: 0 to 255 are the single bytes, later codes are added one per emitted
// code; when the dictionary reaches 4096 entries it starts again from the 256 single bytes,
// without a marker. Codes are packed in pairs into three bytes, little-endian; an odd last
// code takes two bytes. A decoder mirrors the dictionary.
#pragma once

#include <cstdint>

#include "core/smartreference.h"

namespace orvo::Compression {

class Result : public SmartReferenceObject {
 public:
  // A buffer of p_capacity bytes (C allocator); size() starts equal to it.
  explicit Result(int64_t p_capacity);
  ~Result() override;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  uint8_t* data() { return m_buffer; }
  const uint8_t* data() const { return m_buffer; }
  int64_t size() const { return m_size; }
  void setSize(int64_t p_size) { m_size = p_size; }

 private:
  uint8_t* m_buffer = nullptr;
  int64_t m_size = 0;
};

// Compresses p_count bytes; the result's size is the number of bytes produced.
SmartReference<Result> compressLZW(const void* p_bytes, int64_t p_count);

}  // namespace orvo::Compression
