// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The magic wand's contiguous fill in texture space: the four-connected region of texels that
// match the sample texel (TexelMatch, the tolerance in percent), as a one-channel 8-bit mask of
// the source's size (255 inside). Span fill from an explicit stack; at most 2 x w x h marks.
#pragma once

#include "image/image.h"

namespace orvo {

// The seed texel of a sample coordinate: trunc(size x c), the texel under it; the last column
// (row) for coordinates at or beyond 1 and for negative or non-finite ones.
uint32_t wandSeedTexel(float p_coordinate, uint32_t p_size);

// The mask of the region around the sample (u, v); null for a source without levels or in a
// format that cannot be compared texel by texel.
ImageHandle floodFillUV(const ImageHandle& p_source, float p_u, float p_v, float p_tolerancePercent, bool p_normal);

}  // namespace orvo
