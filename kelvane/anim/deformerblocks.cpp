/*
 * Moves the deformers' raw data blocks through a Serializer at the stream's current position. Both
 * readers look at the coming header through peekHeader, which rewinds, so a block of another name
 * or size stays unread for the next reader. The payload is read only after name and size have
 * matched.
 */
#include "anim/deformerblocks.h"

#include "core/log.h"
#include "core/serializer.h"
#include "core/stream.h"

namespace orvo {

namespace {

bool peekHeader(Serializer& p_serializer, Serializer::BlockHeader& r_header) {
  Stream* stream = p_serializer.stream;
  if (!stream) return false;
  const int64_t at = stream->tell();
  const bool read = stream->read(&r_header, sizeof(r_header)) == int64_t(sizeof(r_header));
  // Rewinds after a short read too, so a failed peek at the end of the stream moves nothing.
  stream->seek(at);
  return read;
}

}  // namespace

bool nextBlockIs(Serializer& p_serializer, const char* p_name) {
  Serializer::BlockHeader header;
  return peekHeader(p_serializer, header) && header.name == serializerName(p_name);
}

RawBlock readNextRawBlock(Serializer& p_serializer, const char* p_name, std::vector<uint8_t>& r_bytes,
                          uint64_t p_size) {
  Serializer::BlockHeader header;
  if (!peekHeader(p_serializer, header) || header.name != serializerName(p_name)) return RawBlock::Absent;
  // Compared before the resize, so a stored size never decides the allocation: 10 floats need 40
  // bytes, and a block of 44 is refused.
  if (header.dataSize != p_size) {
    logWarning("raw data block '%s' holds %u bytes, its counts need %llu; refused", p_name, header.dataSize,
               (unsigned long long)p_size);
    return RawBlock::Refused;
  }
  Serializer::DataBlockReader block(p_name, p_serializer);
  if (!block.found()) return RawBlock::Refused;
  r_bytes.resize(size_t(p_size));
  if (p_size && p_serializer.stream->read(r_bytes.data(), int64_t(p_size)) != int64_t(p_size)) {
    logWarning("raw data block '%s' ends early", p_name);
    return RawBlock::Refused;
  }
  return RawBlock::Read;
}

bool writeRawBlock(Serializer& p_serializer, const char* p_name, const void* p_bytes, uint64_t p_size) {
  // The cast to uint32_t below would otherwise cut the size down silently.
  if (p_size > 0xFFFFFFFFull) {
    logWarning("raw data block '%s' of %llu bytes does not fit a block", p_name, (unsigned long long)p_size);
    return false;
  }
  return Serializer::writeDataBlock(p_serializer, p_name, p_bytes, uint32_t(p_size));
}

}  // namespace orvo
