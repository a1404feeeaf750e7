// Helpers for the image file tests: images with known pixels and memory round trips.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "core/memorystream.h"
#include "image/image.h"

namespace kvtest {

// An image whose every byte is a function of its position (layer, mip, byte index), so that
// any misplaced byte, row or level shows.
inline orvo::ImageHandle patternImage(const orvo::ImageDesc& p_desc, uint32_t p_seed = 0) {
  orvo::ImageHandle image = orvo::createImageWithMips(p_desc);
  for (uint32_t i = 0; image && i < image->levelCount(); ++i) {
    orvo::ImageLevel& level = image->levels()[i];
    for (uint64_t b = 0; b < level.byteSize; ++b) level.data[b] = uint8_t((b * 7 + i * 31 + p_seed) * 2654435761u >> 13);
  }
  return image;
}

inline orvo::ImageDesc desc2D(uint32_t p_width, uint32_t p_height, uint32_t p_format) {
  orvo::ImageDesc d;
  d.width = p_width;
  d.height = p_height;
  d.format = uint8_t(p_format);
  return d;
}

// Writes with p_write into memory, then reads the bytes back with p_read.
inline orvo::ImageHandle roundTrip(const orvo::ImageHandle& p_image,
                                   const std::function<bool(orvo::ImageHandle, orvo::Stream&)>& p_write,
                                   const std::function<orvo::ImageHandle(orvo::Stream&)>& p_read,
                                   std::string* r_bytes = nullptr) {
  orvo::MemoryWriteStream out(1024, 4096);
  if (!p_write(p_image, out)) return {};
  if (r_bytes) r_bytes->assign(out.data(), size_t(out.size()));
  orvo::MemoryReadStream in(out.data(), out.size());
  return p_read(in);
}

// Reads an image from bytes held in a string.
inline orvo::ImageHandle readBytes(const std::string& p_bytes,
                                   const std::function<orvo::ImageHandle(orvo::Stream&)>& p_read) {
  orvo::MemoryReadStream in(p_bytes.data(), int64_t(p_bytes.size()));
  return p_read(in);
}

inline bool sameLevels(const orvo::ImageHandle& a, const orvo::ImageHandle& b) {
  if (!orvo::hasLevels(a) || !orvo::hasLevels(b) || !(a->desc() == b->desc())) return false;
  for (uint32_t i = 0; i < a->levelCount(); ++i) {
    const orvo::ImageLevel& la = a->levels()[i];
    const orvo::ImageLevel& lb = b->levels()[i];
    if (la.byteSize != lb.byteSize || std::memcmp(la.data, lb.data, la.byteSize) != 0) return false;
  }
  return true;
}

}  // namespace kvtest
