// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Mip chain generation on the CPU.
//
// Each level is made from the one above it: exact halvings of BGRA8, RGBA16, R8, R16,
// RGBA_FLOAT32 and R_FLOAT32 average 2x2 blocks directly (BGRA8 with sRGB averages in linear
// 16-bit through the sRGB tables); every other case samples the previous level bilinearly
// through the format's reader and writer, decoding and encoding sRGB when asked. For an exact
// halving the bilinear sample is the 2x2 average, so both paths agree.
#pragma once

#include "image/image.h"

namespace orvo {

// Reallocates the level table for the full chain (level 0 keeps its pixels) and fills every
// further level of every layer. With p_sRGB the averaging happens on linear values. False for
// an empty image, a volume (depth above 1) or a format without pixel functions.
bool generateImageMips(ImageHandle p_image, bool p_sRGB);

}  // namespace orvo
