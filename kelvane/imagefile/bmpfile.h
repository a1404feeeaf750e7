// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Windows bitmap files: uncompressed 8-bit (palette), 16-bit (5-5-5), 24-bit and 32-bit
// files, and 16- and 32-bit files whose channels are given by bit masks (compression 3: 5-6-5,
// 1-5-5-5, 4-4-4-4, 8-8-8-8 with alpha), bottom-up or top-down, read without a library. There
// is no BMP writer.
#pragma once

#include "image/image.h"

namespace orvo {

class Stream;

// Reads a BMP file from the stream's position into a bottom-up BGRA8 image. An 8-bit file whose
// pixel data offset is the end of its info header has its pixels after the palette. Empty
// after one logged error for a file it cannot read (including one that ends before its pixels
// do: "this BMP file is truncated: ..."); empty without a message for a stream that is not
// open.
ImageHandle readBMP(Stream& p_stream);

}  // namespace orvo
