// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Portable float maps ("PF" three channels, "Pf" one channel), read and written without a
// library. Rows run from the bottom of the picture to the top, as images store them.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

class Stream;

// Reads a PFM file into an RGBA_FLOAT32 image with alpha 1 (one-channel files fill red, green
// and blue). Empty after one logged error; empty without a message for a stream that is not
// open.
ImageHandle readPFM(Stream& p_stream);

// Writes an RGBA_FLOAT32 image as "PF" (alpha dropped) or an R_FLOAT32 image as "Pf",
// little-endian. Other formats are refused with a message.
bool writePFM(ImageHandle p_image, Stream& p_stream);

// The pixel format writePFM stores an image of p_format in: p_format itself when the writer
// takes it, else the nearest format it takes (the caller converts first).
uint32_t pfmWritableFormat(uint32_t p_format);

}  // namespace orvo
