// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Radiance pictures (".hdr", ".rgbe"), read without a library: flat and new-style run-length
// scanlines, RGBE and XYZE data, either row order. There is no Radiance writer.
#pragma once

#include "image/image.h"

namespace orvo {

class Stream;

// Reads a Radiance picture into an RGBA_FLOAT32 image with alpha 1. Pixel values are the
// radiance the file describes: EXPOSURE lines record a factor already applied to the stored
// values and are divided out. Empty after one logged error; empty without a message for a
// stream that is not open.
ImageHandle readHDR(Stream& p_stream);

}  // namespace orvo
