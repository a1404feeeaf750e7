// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// JPEG files through libjpeg-turbo's classic interface: grey files read as R8, colour files as
// BGRA8 with opaque alpha; BGRA8 and R8 images are written as progressive JPEGs.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

class Stream;

// Reads a JPEG file (the whole rest of the stream). Files decoding to anything other than grey
// or RGB (CMYK, YCCK) are refused. Empty after one logged error.
ImageHandle readJPEG(Stream& p_stream);

// Writes level 0 of layer 0; p_quality is a fraction (0.95 gives libjpeg quality 95). BGRA8
// loses its alpha. Nothing reaches the stream unless the whole file was compressed.
bool writeJPEG(ImageHandle p_image, Stream& p_stream, float p_quality);

// The pixel format writeJPEG stores an image of p_format in: p_format itself when the writer
// takes it, else the nearest format it takes (the caller converts first).
uint32_t jpegWritableFormat(uint32_t p_format);

}  // namespace orvo
