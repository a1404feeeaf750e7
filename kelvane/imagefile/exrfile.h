// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// OpenEXR files: read through the OpenEXR library (single-part scanline and tiled files, up to
// four channels of one sample type; a file whose announced pixels its bytes cannot hold is
// refused before decoding), written by our own code (uncompressed single-part scanline
// files from RGBA_FLOAT16 or RGBA_FLOAT32 images).
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

class Stream;

// Reads an EXR file (the whole rest of the stream) into an RGBA_FLOAT32, RGBA_FLOAT16 or RGBA16
// image, chosen by the first channel's sample type. Channels are placed by the first letter
// of their names (A alpha, B blue, G green, anything else red; the first channel for a
// component wins); a file without an alpha channel is opaque. Files with luminance Y and no
// R, G or B are grey: Y goes to red, green and blue (in Y's sample type); with chroma
// channels RY and BY they are converted to RGB halves by OpenEXR's RGBA interface. Empty
// after one logged error.
ImageHandle readEXR(Stream& p_stream);

// Writes level 0 of layer 0 as B, G, R channels, with A first when p_writeAlpha is set.
bool writeEXR(ImageHandle p_image, Stream& p_stream, bool p_writeAlpha);

// The pixel format writeEXR stores an image of p_format in: p_format itself when the writer
// takes it, else the nearest format it takes (the caller converts first).
uint32_t exrWritableFormat(uint32_t p_format);

}  // namespace orvo
