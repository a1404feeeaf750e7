// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CPU storage of the pixel formats: per-format readers and writers to and from RGBA floats,
// the half-float and packed-float conversions, and the format tables that image code asks.
//
// Readers and writers convert `count` consecutive pixels; RGBA floats are four per pixel.
// Unorm channels read as value / max and write as truncate(clamp(c, 0, 1) * max), truncation
// toward zero. One-channel unorm and 32-bit float formats read back as grey (v, v, v, 1);
// R_FLOAT16 reads as (r, 0, 0, 1). Two-channel formats read as (r, g, 0, 1).
//
// The packed formats keep the bit order the GPU and DDS files use:
//   RGB5_A1  (16-bit word): B bits 0-4, G bits 5-9, R bits 10-14, A bit 15;
//   RGB10_A2 (32-bit word): R bits 0-9, G bits 10-19, B bits 20-29, A bits 30-31;
//   R11G11B10_FLOAT       : R bits 0-10, G bits 11-21, B bits 22-31.
//
// Block-compressed (BC1-BC7) and depth formats have no per-pixel functions: the lookups
// return null and callers treat that as "cannot do this".
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpr/pixelformat.h"

namespace orvo {

using PixelReadFunction = void (*)(const uint8_t* p_pixels, float* r_rgba, size_t p_count);
using PixelWriteFunction = void (*)(uint8_t* r_pixels, const float* p_rgba, size_t p_count);

// The plain reader, or with p_decodeSRGB the reader that also turns R, G and B from sRGB to
// linear (alpha untouched; R11G11B10_FLOAT decodes nothing). Null without per-pixel access.
PixelReadFunction pixelReader(uint32_t p_format, bool p_decodeSRGB);
// The plain writer, or with p_encodeSRGB the writer that first turns R, G and B from linear to
// sRGB. Null without per-pixel access.
PixelWriteFunction pixelWriter(uint32_t p_format, bool p_encodeSRGB);

// Colour channels a format stores: 4 for BGRA8..RGBA_FLOAT32, 3 for RGB5_A1, RGB10_A2 and
// R11G11B10_FLOAT, 0 for block formats, 1 or 2 for the one- and two-channel formats (depth
// included); 0 for codes above 25.
uint32_t pixelFormatChannelCount(uint32_t p_format);
// Components a texture of the format delivers, after the GPU library's one- and two-channel
// tests: 1, 2, 3 (BC6H, R11G11B10_FLOAT) or 4; 0 for RGB5_A1 and codes above 25.
uint32_t textureFormatComponentCount(uint32_t p_format);
// True for the four depth formats (the GPU library's test, shared so calls are unambiguous).
using cpr::isDepthFormat;
// Bytes per pixel of per-pixel formats (bits per pixel / 8; 0 for block formats).
uint32_t pixelFormatBytesPerPixel(uint32_t p_format);

// Largest finite half float.
constexpr float HALF_MAX = 65504.0f;

// Half to float. Exponent 31 (infinity and NaN patterns) reads as a finite float of exponent
// 143 so that no infinity or NaN enters image arithmetic; subnormal halves read exactly.
float halfToFloat(uint16_t p_half);
// Float to half with the mantissa truncated; magnitudes above 65504 saturate to 65504 (with
// their sign), values below the smallest normal half become subnormal halves, NaN gives a
// half NaN.
uint16_t floatToHalf(float p_value);
// The GPU records' half float of a float by truncation: sign, exponent - 112 clamped to 0..31,
// the top 10 mantissa bits (no rounding, no saturation, no special cases).
uint16_t truncateToHalf(float p_value);

// R11G11B10_FLOAT word to (r, g, b) and back. Writing: no sign (negative and NaN store 0),
// above 65504 saturates, mantissas truncate.
void unpackR11G11B10(uint32_t p_word, float* r_rgb);
uint32_t packR11G11B10(const float* p_rgb);

}  // namespace orvo
