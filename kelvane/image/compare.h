// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Comparing two images by a metric, and the difference picture.
//
// Two images are comparable when width, height, depth, layer count and mip count agree, both
// formats have a plain reader and both have the same channel count (pixelFormatChannelCount);
// the formats may otherwise differ. The first failed check is logged as an error. Colours are
// compared premultiplied by their alpha, over every layer, mip level and pixel. Float pixels
// that are not numbers compare equal to NaN and infinitely different from any number.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

enum ImageCompareMetric : uint32_t {
  IMAGE_COMPARE_MEAN_ABSOLUTE = 0,
  IMAGE_COMPARE_MEAN_SQUARED = 1,
};

// Sum over all pixels of |L.r L.a - R.r R.a|, likewise g and b, and |L.a - R.a| (squared for the
// mean squared metric), divided by pixel count x channel count of the left format. Positive
// infinity when the images are not comparable, 0 for the same image object, 0 after logging
// "Invalid comparison metric" for a metric other than 0 or 1.
float compareImages(ImageHandle p_lhs, ImageHandle p_rhs, uint32_t p_metric);
// The same value with the sum kept and returned in double precision, for tools that report it
// with more digits than a float holds.
double compareImagesPrecise(ImageHandle p_lhs, ImageHandle p_rhs, uint32_t p_metric);

// A picture of the left image with a red wash (0.95, 0, 0.12) where any squared premultiplied
// channel difference exceeds p_fuzziness and a white wash elsewhere, both at 0.8 opacity over
// the left colour. Left descriptor and format; empty when the images are not comparable.
ImageHandle generateDifferenceImage(ImageHandle p_lhs, ImageHandle p_rhs, float p_fuzziness);

}  // namespace orvo
