// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Small helpers shared by the image file readers and writers; not part of the library's
// interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/stream.h"
#include "image/image.h"
#include "imagefile/imagefileerror.h"

namespace orvo::imagefile_detail {

inline uint16_t readLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t readLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void writeLE16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void writeLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void writeLE64(uint8_t* p, uint64_t v) {
  writeLE32(p, uint32_t(v));
  writeLE32(p + 4, uint32_t(v >> 32));
}

// True when a width, height or depth read from a file can be an image side (1 to
// IMAGE_MAX_DIMENSION). Readers check every side before allocating anything, so a hostile
// header is refused with the format's own message.
inline bool isValidImageSide(int64_t p_side) { return p_side >= 1 && p_side <= int64_t(IMAGE_MAX_DIMENSION); }

// Checks the sides of a picture read from a file before anything is allocated for it. A side
// of 0 or less is a broken header and is refused with the format's own message
// (p_invalidMessage); a side above IMAGE_MAX_DIMENSION belongs to a picture too large to
// load, which the message says (with p_formatName, "OpenEXR" say), so that a valid file is not
// reported as a damaged one. True when every side fits.
inline bool checkImageSides(const char* p_formatName, const char* p_invalidMessage, int64_t p_width, int64_t p_height,
                            int64_t p_depth = 1) {
  if (isValidImageSide(p_width) && isValidImageSide(p_height) && isValidImageSide(p_depth)) return true;
  if (p_width < 1 || p_height < 1 || p_depth < 1) {
    imageFileError("%s", p_invalidMessage);
  } else if (p_depth > 1) {
    imageFileError("%s files of %lld x %lld x %lld pixels are not supported; images can have at most %u pixels a side",
                   p_formatName, (long long)p_width, (long long)p_height, (long long)p_depth, IMAGE_MAX_DIMENSION);
  } else {
    imageFileError("%s files of %lld x %lld pixels are not supported; images can have at most %u pixels a side",
                   p_formatName, (long long)p_width, (long long)p_height, IMAGE_MAX_DIMENSION);
  }
  return false;
}

// Bytes between the stream's position and its end (0 when the position is past the end).
inline int64_t bytesLeft(Stream& p_stream) {
  const int64_t left = p_stream.size() - p_stream.tell();
  return left > 0 ? left : 0;
}

// Reads everything from the position to the end into r_bytes; false when the stream gave
// fewer bytes than its size announced or the buffer could not be had.
inline bool readRemaining(Stream& p_stream, std::vector<uint8_t>& r_bytes) {
  const int64_t left = bytesLeft(p_stream);
  try {
    r_bytes.assign(size_t(left), 0);
  } catch (...) {
    r_bytes.clear();
    return false;
  }
  return left == 0 || p_stream.read(r_bytes.data(), left) == left;
}

// Formats with floating-point channels, and formats with more than 8 bits in some channel
// (floating ones included): the writers' nearest-format functions keep such images wide.
inline bool isFloatingFormat(uint32_t p_format) {
  switch (p_format) {
    case cpr::RGBA_FLOAT16: case cpr::RGBA_FLOAT32: case cpr::R_FLOAT16: case cpr::RG_FLOAT16:
    case cpr::R_FLOAT32: case cpr::RG_FLOAT32: case cpr::R11G11B10_FLOAT: case cpr::BC6H: return true;
    default: return false;
  }
}
inline bool isWideFormat(uint32_t p_format) {
  return isFloatingFormat(p_format) || p_format == cpr::RGBA16 || p_format == cpr::R16 || p_format == cpr::RG16 ||
         p_format == cpr::RGB10_A2;
}

// Bytes of one row of a per-pixel format.
inline size_t rowBytes(const ImageLevel& p_level, uint32_t p_format) {
  return size_t(p_level.width) * cpr::bitsPerPixel(p_format) / 8;
}

}  // namespace orvo::imagefile_detail
