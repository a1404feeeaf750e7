// Small helpers for the tests of the program's own containers (ZPIC, SIF, PSD): images filled
// with noise or gradients, streams over memory, and the last logged error.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "image/image.h"

namespace kvtest {

// An image of the descriptor with every byte of every level from a seeded generator.
inline orvo::ImageHandle noiseImage(const orvo::ImageDesc& p_desc, uint32_t p_seed = 1) {
  orvo::ImageHandle image = p_desc.mipCount > 1 ? orvo::createImageWithMips(p_desc) : orvo::createImage(p_desc);
  std::mt19937 random(p_seed);
  for (uint32_t i = 0; image && i < image->levelCount(); ++i) {
    orvo::ImageLevel& level = image->levels()[i];
    for (uint64_t b = 0; b < level.byteSize; ++b) level.data[b] = uint8_t(random() >> 24);
  }
  return image;
}

// An image whose bytes vary smoothly (compressible), different per level.
inline orvo::ImageHandle smoothImage(const orvo::ImageDesc& p_desc) {
  orvo::ImageHandle image = p_desc.mipCount > 1 ? orvo::createImageWithMips(p_desc) : orvo::createImage(p_desc);
  for (uint32_t i = 0; image && i < image->levelCount(); ++i) {
    orvo::ImageLevel& level = image->levels()[i];
    for (uint64_t b = 0; b < level.byteSize; ++b) level.data[b] = uint8_t((b / 7 + (b / 4096) * 3 + i * 5) & 0xff);
  }
  return image;
}

inline orvo::ImageDesc imageDesc(uint32_t p_format, uint32_t p_width, uint32_t p_height, uint32_t p_depth = 1,
                                 uint16_t p_layers = 1, uint8_t p_mips = 1) {
  orvo::ImageDesc desc;
  desc.format = uint8_t(p_format);
  desc.width = p_width;
  desc.height = p_height;
  desc.depth = p_depth;
  desc.layers = p_layers;
  desc.mipCount = p_mips;
  return desc;
}

// True when both images have the same descriptor and the same bytes in every level.
inline bool sameImage(const orvo::ImageHandle& p_a, const orvo::ImageHandle& p_b) {
  if (!p_a || !p_b || !(p_a->desc() == p_b->desc()) || p_a->levelCount() != p_b->levelCount()) return false;
  for (uint32_t i = 0; i < p_a->levelCount(); ++i) {
    const orvo::ImageLevel& a = p_a->levels()[i];
    const orvo::ImageLevel& b = p_b->levels()[i];
    if (a.byteSize != b.byteSize || std::memcmp(a.data, b.data, a.byteSize) != 0) return false;
  }
  return true;
}

inline std::vector<uint8_t> streamBytes(orvo::MemoryWriteStream& p_stream) {
  return std::vector<uint8_t>(p_stream.data(), p_stream.data() + p_stream.size());
}

// Clears the last error, runs the reader over the bytes and gives the error it logged ("" when
// none).
template <typename Reader>
orvo::ImageHandle readBytes(Reader p_reader, const std::vector<uint8_t>& p_bytes, std::string* r_error = nullptr) {
  orvo::clearLastLogError();
  orvo::MemoryReadStream stream(p_bytes.data(), int64_t(p_bytes.size()));
  orvo::ImageHandle image = p_reader(stream);
  if (r_error) *r_error = orvo::getLastLogError();
  return image;
}

}  // namespace kvtest
