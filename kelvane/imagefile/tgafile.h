// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Truevision TGA files: read uncompressed and run-length encoded true-colour, grey and
// colour-mapped files (16-bit grey files are grey with alpha, read into BGRA8; rows stored from
// the right, descriptor bit 4, are mirrored into place); write uncompressed BGRA8, RGB5_A1 and
// R8 images. No library is used.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

class Stream;

// Reads a TGA file from the stream's position. Empty after one logged error for a file it
// cannot understand (including one that ends before its pixels do); empty without a message
// for a stream that is not open. The image is bottom-up whatever the file's origin.
ImageHandle readTGA(Stream& p_stream);

// Writes level 0 of layer 0 uncompressed, bottom row first. BGRA8 gives a 32-bit file,
// RGB5_A1 a 16-bit one and R8 an 8-bit grey one; other formats are refused with a message.
bool writeTGA(ImageHandle p_image, Stream& p_stream);

// The pixel format writeTGA stores an image of p_format in: p_format itself when the writer
// takes it, else the nearest format it takes (the caller converts first).
uint32_t tgaWritableFormat(uint32_t p_format);

}  // namespace orvo
