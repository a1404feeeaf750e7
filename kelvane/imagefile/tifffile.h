// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// TIFF reading through libtiff, from memory: striped and tiled files, contiguous and separate
// planes, 8-, 16-, 24- and 32-bit samples (integer or floating point as the file's
// SampleFormat says), and everything libtiff's RGBA interface handles at 8 bits and below
// (palettes, bilevel, min-is-white, grey and alpha, YCbCr, CMYK). There is no TIFF writer.
#pragma once

#include "image/image.h"

namespace orvo {

class Stream;

// Reads a TIFF file (the whole rest of the stream). One grey sample gives R8, R16, R_FLOAT16
// or R_FLOAT32; more samples give BGRA8, RGBA16, RGBA_FLOAT16 or RGBA_FLOAT32, with opaque
// alpha when the file has none. Integer samples wider than 16 bits keep their top 16 bits.
// Colour stored premultiplied by an associated alpha is divided by it in BGRA8 and RGBA16
// images (as Pillow reads it); float images keep it premultiplied.
// Layouts the reader does not handle are refused with a message. libtiff's own messages go
// to the log through process-wide handlers.
ImageHandle readTIFF(Stream& p_stream);

}  // namespace orvo
