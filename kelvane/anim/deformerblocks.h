// Raw data blocks of the deformers' field form, read in the order they were written.
//
// An optional raw block is taken only when it is the very next block of the stream: searching
// forward for a block that one deformer lacks would otherwise skip into (and take the block
// of) the deformer after it. Sizes are checked against what the counts need before anything
// is read.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvo {

class Serializer;

enum class RawBlock { Absent, Read, Refused };

// True when the next block header in the stream has the name; the stream does not move.
bool nextBlockIs(Serializer& p_serializer, const char* p_name);
// Reads the next block when it is the named raw block of exactly p_size bytes into r_bytes
// (resized to p_size only once the block is known to hold that many). Absent leaves the stream
// where it was; Refused (logged) for another size or a short stream.
RawBlock readNextRawBlock(Serializer& p_serializer, const char* p_name, std::vector<uint8_t>& r_bytes,
                          uint64_t p_size);
// The same into an array of p_count elements.
template <class T>
RawBlock readNextRawArray(Serializer& p_serializer, const char* p_name, std::vector<T>& r_values, uint64_t p_count) {
  std::vector<uint8_t> bytes;
  const RawBlock result = readNextRawBlock(p_serializer, p_name, bytes, p_count * sizeof(T));
  if (result == RawBlock::Read) {
    r_values.resize(size_t(p_count));
    if (!bytes.empty()) std::memcpy(r_values.data(), bytes.data(), bytes.size());
  }
  return result;
}
// A raw data block; false for payloads of 4 GiB or more (a block size is 32-bit) or a stream
// failure.
bool writeRawBlock(Serializer& p_serializer, const char* p_name, const void* p_bytes, uint64_t p_size);

}  // namespace orvo
