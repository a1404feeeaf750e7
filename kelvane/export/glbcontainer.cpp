// The GLB container: a 12-byte header, the JSON chunk padded with blanks and the BIN chunk
// padded with zero bytes to multiples of 4, every field little-endian.
#include <cstring>

#include "export/gltfscene.h"

namespace orvo {

namespace {

uint64_t padded(uint64_t p_size) { return (p_size + 3) & ~uint64_t(3); }

uint64_t glbLength(uint64_t p_jsonSize, uint64_t p_binSize) {
  return 12 + 8 + padded(p_jsonSize) + (p_binSize > 0 ? 8 + padded(p_binSize) : 0);
}

bool writeWord(Stream& r_output, uint32_t p_value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(p_value), static_cast<unsigned char>(p_value >> 8),
                                  static_cast<unsigned char>(p_value >> 16), static_cast<unsigned char>(p_value >> 24)};
  return r_output.write(bytes, 4) == 4;
}

bool writeChunk(Stream& r_output, const MemoryWriteStream& p_data, int64_t p_size, uint32_t p_type, char p_pad) {
  const uint64_t length = padded(uint64_t(p_size));
  if (!writeWord(r_output, uint32_t(length)) || !writeWord(r_output, p_type)) return false;
  if (p_size > 0 && r_output.write(p_data.data(), p_size) != p_size) return false;
  const char pad[3] = {p_pad, p_pad, p_pad};
  const int64_t padding = int64_t(length - uint64_t(p_size));
  return padding == 0 || r_output.write(pad, padding) == padding;
}

}  // namespace

bool glbFitsIn32Bits(uint64_t p_jsonSize, uint64_t p_binSize) {
  return p_jsonSize <= 0xFFFFFFFFull && p_binSize <= 0xFFFFFFFFull && glbLength(p_jsonSize, p_binSize) <= 0xFFFFFFFFull;
}

bool writeGLBContainer(MemoryWriteStream& p_json, MemoryWriteStream& p_bin, Stream& r_output) {
  const int64_t jsonSize = p_json.size();
  const int64_t binSize = p_bin.size();
  if (!glbFitsIn32Bits(uint64_t(jsonSize), uint64_t(binSize))) return false;
  if (!writeWord(r_output, 0x46546C67u) || !writeWord(r_output, 2) ||
      !writeWord(r_output, uint32_t(glbLength(uint64_t(jsonSize), uint64_t(binSize)))))
    return false;
  if (!writeChunk(r_output, p_json, jsonSize, 0x4E4F534Au, ' ')) return false;
  // An empty buffer has no chunk (and the document no buffer).
  return binSize == 0 || writeChunk(r_output, p_bin, binSize, 0x004E4942u, '\0');
}

}  // namespace orvo
