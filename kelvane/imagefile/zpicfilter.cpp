// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The ZPIC byte filters. Both split a band of B-byte pixels into B byte planes (plane i holds
// byte i of every pixel of the band, row by row) so that zstd sees the slowly varying bytes
// together:
//   delta (1):   plane byte = value - previous byte of the same plane in the band (0 first);
//   average (2): plane byte = value - floor((below + left) / 2), where "below" is the same
//                byte one row lower in the depth slice (0 in the slice's first row) and "left"
//                the same byte of the previous pixel of the band (0 for the band's first
//                pixel; the previous row's last pixel at the start of a row).
// All arithmetic is on bytes modulo 256. The routines are templates on B so the inner loop
// over a pixel's bytes unrolls; rows go pixel by pixel, writing B plane streams at once.
#include <cstddef>
#include <cstring>

#include "imagefile/zpic.h"

namespace orvo {
namespace {

// Planes lie a band's pixel count apart (often a multiple of 4 KiB), so 16 streams touched a
// byte at a time fight over the same cache sets. The tiled forms work in tiles of TILE pixels:
// a tile's planes are gathered in a small local block and moved to or from the plane streams a
// whole run at a time. Up to 8 streams the direct forms below are faster.
constexpr size_t TILE = 256;

template <int B>
uint64_t encodeDeltaTiled(uint8_t* r_planes, const uint8_t* p_slice, uint32_t p_width, uint32_t p_rows,
                     uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  const uint8_t* __restrict source = p_slice + size_t(p_firstRow) * p_width * B;
  alignas(64) uint8_t tile[B][TILE];
  uint8_t previous[B] = {};
  for (size_t start = 0; start < count; start += TILE) {
    const size_t n = count - start < TILE ? count - start : TILE;
    const uint8_t* pixels = source + start * B;
    for (size_t j = 0; j < n; ++j) {
      for (int i = 0; i < B; ++i) {
        tile[i][j] = uint8_t(pixels[j * B + i] - previous[i]);
        previous[i] = pixels[j * B + i];
      }
    }
    for (int i = 0; i < B; ++i) std::memcpy(r_planes + i * count + start, tile[i], n);
  }
  return uint64_t(count) * B;
}

template <int B>
void decodeDeltaTiled(uint8_t* r_slice, const uint8_t* p_planes, uint32_t p_width, uint32_t p_rows, uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  uint8_t* __restrict target = r_slice + size_t(p_firstRow) * p_width * B;
  alignas(64) uint8_t tile[B][TILE];
  uint8_t running[B] = {};
  for (size_t start = 0; start < count; start += TILE) {
    const size_t n = count - start < TILE ? count - start : TILE;
    for (int i = 0; i < B; ++i) std::memcpy(tile[i], p_planes + i * count + start, n);
    uint8_t* pixels = target + start * B;
    for (size_t j = 0; j < n; ++j) {
      for (int i = 0; i < B; ++i) {
        running[i] = uint8_t(running[i] + tile[i][j]);
        pixels[j * B + i] = running[i];
      }
    }
  }
}

// The average predictor of one byte: floor((below + left) / 2).
inline uint8_t average(unsigned p_below, unsigned p_left) { return uint8_t((p_below + p_left) >> 1); }

template <int B>
uint64_t encodeAverageTiled(uint8_t* r_planes, const uint8_t* p_slice, uint32_t p_width, uint32_t p_rows,
                       uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  const size_t rowBytes = size_t(p_width) * B;
  const uint8_t* __restrict band = p_slice + size_t(p_firstRow) * rowBytes;
  alignas(64) uint8_t tile[B][TILE];
  uint8_t left[B] = {};
  for (size_t start = 0; start < count; start += TILE) {
    const size_t n = count - start < TILE ? count - start : TILE;
    for (size_t j = 0; j < n; ++j) {
      const size_t p = start + j;
      const uint8_t* pixel = band + p * B;
      // The pixel one row lower in the slice, or none in the slice's first row.
      const bool hasBelow = p_firstRow > 0 || p >= p_width;
      for (int i = 0; i < B; ++i) {
        const unsigned below = hasBelow ? (pixel - rowBytes)[i] : 0u;
        tile[i][j] = uint8_t(pixel[i] - average(below, left[i]));
        left[i] = pixel[i];
      }
    }
    for (int i = 0; i < B; ++i) std::memcpy(r_planes + i * count + start, tile[i], n);
  }
  return uint64_t(count) * B;
}

template <int B>
void decodeAverageTiled(uint8_t* r_slice, const uint8_t* p_planes, uint32_t p_width, uint32_t p_rows,
                   uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  const size_t rowBytes = size_t(p_width) * B;
  uint8_t* __restrict band = r_slice + size_t(p_firstRow) * rowBytes;
  alignas(64) uint8_t tile[B][TILE];
  uint8_t left[B] = {};
  for (size_t start = 0; start < count; start += TILE) {
    const size_t n = count - start < TILE ? count - start : TILE;
    for (int i = 0; i < B; ++i) std::memcpy(tile[i], p_planes + i * count + start, n);
    for (size_t j = 0; j < n; ++j) {
      const size_t p = start + j;
      uint8_t* pixel = band + p * B;
      const bool hasBelow = p_firstRow > 0 || p >= p_width;
      for (int i = 0; i < B; ++i) {
        const unsigned below = hasBelow ? (pixel - rowBytes)[i] : 0u;
        left[i] = uint8_t(tile[i][j] + average(below, left[i]));
        pixel[i] = left[i];
      }
    }
  }
}

// Direct forms, a pixel at a time, for up to 8 planes: few enough streams for the caches.
template <int B>
uint64_t encodeDeltaDirect(uint8_t* r_planes, const uint8_t* p_slice, uint32_t p_width, uint32_t p_rows,
                           uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  if (count == 0) return 0;
  const uint8_t* __restrict source = p_slice + size_t(p_firstRow) * p_width * B;
  uint8_t* __restrict planes = r_planes;
  for (int i = 0; i < B; ++i) planes[i * count] = source[i];
  for (size_t p = 1; p < count; ++p) {
    const uint8_t* pixel = source + p * B;
    for (int i = 0; i < B; ++i) planes[i * count + p] = uint8_t(pixel[i] - pixel[i - B]);
  }
  return uint64_t(count) * B;
}

template <int B>
void decodeDeltaDirect(uint8_t* r_slice, const uint8_t* p_planes, uint32_t p_width, uint32_t p_rows,
                       uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  uint8_t* __restrict target = r_slice + size_t(p_firstRow) * p_width * B;
  const uint8_t* __restrict planes = p_planes;
  uint8_t running[B] = {};
  for (size_t p = 0; p < count; ++p) {
    uint8_t* pixel = target + p * B;
    for (int i = 0; i < B; ++i) {
      running[i] = uint8_t(running[i] + planes[i * count + p]);
      pixel[i] = running[i];
    }
  }
}

template <int B>
uint64_t encodeAverageDirect(uint8_t* r_planes, const uint8_t* p_slice, uint32_t p_width, uint32_t p_rows,
                             uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  const size_t rowBytes = size_t(p_width) * B;
  uint8_t* __restrict planes = r_planes;
  uint8_t left[B] = {};
  for (uint32_t r = 0; r < p_rows; ++r) {
    const uint32_t y = p_firstRow + r;
    const uint8_t* __restrict row = p_slice + size_t(y) * rowBytes;
    const uint8_t* __restrict below = y > 0 ? row - rowBytes : nullptr;
    const size_t base = size_t(r) * p_width;
    for (uint32_t x = 0; x < p_width; ++x) {
      const uint8_t* pixel = row + size_t(x) * B;
      for (int i = 0; i < B; ++i) {
        const unsigned under = below ? below[size_t(x) * B + i] : 0u;
        planes[i * count + base + x] = uint8_t(pixel[i] - average(under, left[i]));
        left[i] = pixel[i];
      }
    }
  }
  return uint64_t(count) * B;
}

template <int B>
void decodeAverageDirect(uint8_t* r_slice, const uint8_t* p_planes, uint32_t p_width, uint32_t p_rows,
                         uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  const size_t rowBytes = size_t(p_width) * B;
  const uint8_t* __restrict planes = p_planes;
  uint8_t left[B] = {};
  for (uint32_t r = 0; r < p_rows; ++r) {
    const uint32_t y = p_firstRow + r;
    uint8_t* __restrict row = r_slice + size_t(y) * rowBytes;
    const uint8_t* __restrict below = y > 0 ? row - rowBytes : nullptr;
    const size_t base = size_t(r) * p_width;
    for (uint32_t x = 0; x < p_width; ++x) {
      uint8_t* pixel = row + size_t(x) * B;
      for (int i = 0; i < B; ++i) {
        const unsigned under = below ? below[size_t(x) * B + i] : 0u;
        left[i] = uint8_t(planes[i * count + base + x] + average(under, left[i]));
        pixel[i] = left[i];
      }
    }
  }
}

template <int B>
uint64_t encodeDelta(uint8_t* r_planes, const uint8_t* p_slice, uint32_t p_width, uint32_t p_rows, uint32_t p_first) {
  if constexpr (B > 8) return encodeDeltaTiled<B>(r_planes, p_slice, p_width, p_rows, p_first);
  else return encodeDeltaDirect<B>(r_planes, p_slice, p_width, p_rows, p_first);
}
template <int B>
void decodeDelta(uint8_t* r_slice, const uint8_t* p_planes, uint32_t p_width, uint32_t p_rows, uint32_t p_first) {
  if constexpr (B > 8) decodeDeltaTiled<B>(r_slice, p_planes, p_width, p_rows, p_first);
  else decodeDeltaDirect<B>(r_slice, p_planes, p_width, p_rows, p_first);
}
template <int B>
uint64_t encodeAverage(uint8_t* r_planes, const uint8_t* p_slice, uint32_t p_width, uint32_t p_rows, uint32_t p_first) {
  if constexpr (B > 8) return encodeAverageTiled<B>(r_planes, p_slice, p_width, p_rows, p_first);
  else return encodeAverageDirect<B>(r_planes, p_slice, p_width, p_rows, p_first);
}
template <int B>
void decodeAverage(uint8_t* r_slice, const uint8_t* p_planes, uint32_t p_width, uint32_t p_rows, uint32_t p_first) {
  if constexpr (B > 8) decodeAverageTiled<B>(r_slice, p_planes, p_width, p_rows, p_first);
  else decodeAverageDirect<B>(r_slice, p_planes, p_width, p_rows, p_first);
}

// Bytes per pixel of a per-pixel code: the channel kind (high byte: 1, 2 or 4 bytes for 8-bit,
// 16-bit and float) times the channel count; 0 for block codes and unknown codes.
int codeBytesPerPixel(uint32_t p_code) {
  switch (p_code) {
    case 0x0101: return 1;
    case 0x0201: case 0x0102: return 2;
    case 0x0104: case 0x0202: case 0x0301: return 4;
    case 0x0204: case 0x0302: return 8;
    case 0x0304: return 16;
    default: return 0;
  }
}

}  // namespace

ZPICEncoder zpicEncoderFor(uint32_t p_filter, uint32_t p_code) {
  const int bytes = codeBytesPerPixel(p_code);
  if (p_filter == 1) {
    switch (bytes) {
      case 1: return encodeDelta<1>;
      case 2: return encodeDelta<2>;
      case 4: return encodeDelta<4>;
      case 8: return encodeDelta<8>;
      case 16: return encodeDelta<16>;
    }
  } else if (p_filter == 2) {
    switch (bytes) {
      case 1: return encodeAverage<1>;
      case 2: return encodeAverage<2>;
      case 4: return encodeAverage<4>;
      case 8: return encodeAverage<8>;
      case 16: return encodeAverage<16>;
    }
  }
  return nullptr;
}

ZPICDecoder zpicDecoderFor(uint32_t p_filter, uint32_t p_code) {
  const int bytes = codeBytesPerPixel(p_code);
  if (p_filter == 1) {
    switch (bytes) {
      case 1: return decodeDelta<1>;
      case 2: return decodeDelta<2>;
      case 4: return decodeDelta<4>;
      case 8: return decodeDelta<8>;
      case 16: return decodeDelta<16>;
    }
  } else if (p_filter == 2) {
    switch (bytes) {
      case 1: return decodeAverage<1>;
      case 2: return decodeAverage<2>;
      case 4: return decodeAverage<4>;
      case 8: return decodeAverage<8>;
      case 16: return decodeAverage<16>;
    }
  }
  return nullptr;
}

}  // namespace orvo
