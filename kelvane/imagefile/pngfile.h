// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PNG files through libpng: every colour type is read into R8, R16, BGRA8 or RGBA16; BGRA8,
// RGBA16, R8 and R16 images are written as grey, RGB or RGBA files.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

class Stream;

// Reads a PNG file from the stream's position. Grey files give R8 or R16; grey files with a
// transparency chunk and every other colour type give BGRA8 or RGBA16, with opaque alpha
// unless the file has alpha or a transparency chunk (alpha 0 where a pixel has the chunk's
// grey value or colour).
// 16-bit samples are little-endian. Empty after one logged error.
ImageHandle readPNG(Stream& p_stream);

// Writes level 0 of layer 0. Four-channel images whose alpha is everywhere at its maximum
// are written as RGB files unless p_keepAlpha is set (the caller was asked for an alpha
// channel). p_allFilters lets libpng choose among all five row filters; otherwise among none,
// sub and up only.
bool writePNG(ImageHandle p_image, Stream& p_stream, bool p_allFilters, bool p_keepAlpha = false);

// The pixel format writePNG stores an image of p_format in: p_format itself when the writer
// takes it, else the nearest format it takes (the caller converts first).
uint32_t pngWritableFormat(uint32_t p_format);

}  // namespace orvo
