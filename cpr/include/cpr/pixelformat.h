// Pixel formats shared by CPU images and GPU textures.
//
// Values are stored in files and descriptions: never renumber them.
// BC1..BC7 are block compressed (4 x 4 texel blocks); the DEPTH formats may only be
// render targets.
#pragma once

#include <cstdint>

namespace cpr {

enum PixelFormat : uint8_t {
  BGRA8 = 0,
  RGBA16 = 1,
  RGBA_FLOAT16 = 2,
  RGBA_FLOAT32 = 3,
  RGB5_A1 = 4,
  RGB10_A2 = 5,
  BC1 = 6,
  BC2 = 7,
  BC3 = 8,
  BC4 = 9,
  BC5 = 10,
  BC6H = 11,
  BC7 = 12,
  R8 = 13,
  R16 = 14,
  RG8 = 15,
  RG16 = 16,
  R_FLOAT16 = 17,
  RG_FLOAT16 = 18,
  R_FLOAT32 = 19,
  RG_FLOAT32 = 20,
  R11G11B10_FLOAT = 21,
  DEPTH16 = 22,
  DEPTH24 = 23,
  DEPTH32_FLOAT = 24,
  DEPTH24_STENCIL8 = 25,
  PIXEL_FORMAT_NONE = 26,
};

constexpr uint32_t PIXEL_FORMAT_COUNT = 26;

// Bits per texel (per texel of a block for block formats); 0 for values above 25.
constexpr uint32_t bitsPerPixel(uint32_t p_format) {
  constexpr uint8_t kBits[PIXEL_FORMAT_COUNT] = {32, 64, 64, 128, 16, 32, 4, 8, 8, 4, 8, 8, 8,
                                                 8,  16, 16, 32, 16, 32, 32, 64, 32, 16, 32, 32, 32};
  return p_format < PIXEL_FORMAT_COUNT ? kBits[p_format] : 0;
}

constexpr bool isBlockCompressedFormat(uint32_t p_format) { return p_format >= BC1 && p_format <= BC7; }

constexpr bool isDepthFormat(uint32_t p_format) { return p_format >= DEPTH16 && p_format <= DEPTH24_STENCIL8; }

constexpr bool isSingleChannelFormat(uint32_t p_format) {
  return p_format == BC4 || p_format == R8 || p_format == R16 || p_format == R_FLOAT16 || p_format == R_FLOAT32 ||
         isDepthFormat(p_format);
}

constexpr bool isTwoChannelFormat(uint32_t p_format) {
  return p_format == BC5 || p_format == RG8 || p_format == RG16 || p_format == RG_FLOAT16 || p_format == RG_FLOAT32;
}

// The format's name as written in code ("BGRA8", "BC7", ...); "NONE" past the end.
const char* pixelFormatName(uint32_t p_format);

}  // namespace cpr
