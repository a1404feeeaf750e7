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

#include "imagefile/zpic.h"

namespace orvo {
namespace {

template <int B>
uint64_t encodeDelta(uint8_t* r_planes, const uint8_t* p_slice, uint32_t p_width, uint32_t p_rows,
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
void decodeDelta(uint8_t* r_slice, const uint8_t* p_planes, uint32_t p_width, uint32_t p_rows, uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  if (count == 0) return;
  uint8_t* __restrict target = r_slice + size_t(p_firstRow) * p_width * B;
  const uint8_t* __restrict planes = p_planes;
  uint8_t running[B];
  for (int i = 0; i < B; ++i) running[i] = target[i] = planes[i * count];
  for (size_t p = 1; p < count; ++p) {
    uint8_t* pixel = target + p * B;
    for (int i = 0; i < B; ++i) {
      running[i] = uint8_t(running[i] + planes[i * count + p]);
      pixel[i] = running[i];
    }
  }
}

template <int B>
uint64_t encodeAverage(uint8_t* r_planes, const uint8_t* p_slice, uint32_t p_width, uint32_t p_rows,
                       uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  if (count == 0) return 0;
  const size_t rowBytes = size_t(p_width) * B;
  uint8_t* __restrict planes = r_planes;
  uint8_t left[B] = {};
  for (uint32_t r = 0; r < p_rows; ++r) {
    const uint32_t y = p_firstRow + r;
    const uint8_t* __restrict row = p_slice + size_t(y) * rowBytes;
    const size_t base = size_t(r) * p_width;
    if (y == 0) {
      for (uint32_t x = 0; x < p_width; ++x) {
        const uint8_t* pixel = row + size_t(x) * B;
        for (int i = 0; i < B; ++i) {
          planes[i * count + base + x] = uint8_t(pixel[i] - (left[i] >> 1));
          left[i] = pixel[i];
        }
      }
    } else {
      const uint8_t* __restrict below = row - rowBytes;
      for (uint32_t x = 0; x < p_width; ++x) {
        const uint8_t* pixel = row + size_t(x) * B;
        const uint8_t* under = below + size_t(x) * B;
        for (int i = 0; i < B; ++i) {
          planes[i * count + base + x] = uint8_t(pixel[i] - ((unsigned(under[i]) + left[i]) >> 1));
          left[i] = pixel[i];
        }
      }
    }
  }
  return uint64_t(count) * B;
}

template <int B>
void decodeAverage(uint8_t* r_slice, const uint8_t* p_planes, uint32_t p_width, uint32_t p_rows,
                   uint32_t p_firstRow) {
  const size_t count = size_t(p_width) * p_rows;
  if (count == 0) return;
  const size_t rowBytes = size_t(p_width) * B;
  const uint8_t* __restrict planes = p_planes;
  uint8_t left[B] = {};
  for (uint32_t r = 0; r < p_rows; ++r) {
    const uint32_t y = p_firstRow + r;
    uint8_t* __restrict row = r_slice + size_t(y) * rowBytes;
    const size_t base = size_t(r) * p_width;
    if (y == 0) {
      for (uint32_t x = 0; x < p_width; ++x) {
        uint8_t* pixel = row + size_t(x) * B;
        for (int i = 0; i < B; ++i) {
          left[i] = uint8_t(planes[i * count + base + x] + (left[i] >> 1));
          pixel[i] = left[i];
        }
      }
    } else {
      const uint8_t* __restrict below = row - rowBytes;
      for (uint32_t x = 0; x < p_width; ++x) {
        uint8_t* pixel = row + size_t(x) * B;
        const uint8_t* under = below + size_t(x) * B;
        for (int i = 0; i < B; ++i) {
          left[i] = uint8_t(planes[i * count + base + x] + ((unsigned(under[i]) + left[i]) >> 1));
          pixel[i] = left[i];
        }
      }
    }
  }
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
