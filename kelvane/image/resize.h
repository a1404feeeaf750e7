// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Resampling an image to a new size.
//
// Each output pixel averages ceil(source / target) bilinear samples per axis, spread evenly
// over the pixel's footprint, through the plain reader (no sRGB treatment). Enlarging therefore
// takes one bilinear sample per pixel and reducing averages a box of bilinear samples. Only
// mip 0 is resampled; every layer and depth slice is.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

// A new image of p_width x p_height (the source's depth and layers, one mip level) in p_format,
// where a code above 25 keeps the source format. Empty for an empty image, a zero size, or a
// source or target format without plain pixel functions.
ImageHandle resizeImage(ImageHandle p_image, uint32_t p_width, uint32_t p_height,
                        uint32_t p_format = cpr::PIXEL_FORMAT_NONE);

}  // namespace orvo
