// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Padding the uncovered texels of a baked map outward from the covered ones, so that texture
// filtering across chart edges does not pick up the background.
//
// A texel is covered when its alpha is not 0 (BGRA8, RGBA16) or above 0 (RGBA_FLOAT32); other
// formats are not padded. Offsets work on level 0 of layer 0.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace orvo {

// A packed offset: dx in the low 16 bits and dy in the high 16 bits, both signed.
inline uint32_t packDilationOffset(int32_t p_dx, int32_t p_dy) {
  return (uint32_t(uint16_t(int16_t(p_dx)))) | (uint32_t(uint16_t(int16_t(p_dy))) << 16);
}
inline int32_t dilationOffsetX(uint32_t p_offset) { return int16_t(uint16_t(p_offset & 0xFFFFu)); }
inline int32_t dilationOffsetY(uint32_t p_offset) { return int16_t(uint16_t(p_offset >> 16)); }

// For each texel (row-major, width x height) the offset to the nearest covered texel by
// city-block distance, found by a forward and a backward pass; covered texels and texels that
// no covered texel reaches get (0, 0). Empty for an empty image or an unsupported format.
std::vector<uint32_t> computeDilationOffsets(ImageHandle p_image);

// Copies R, G and B of the covered texel each offset points to into every texel whose offset
// is non-zero and at most p_maxDistance long (city-block); with p_makeOpaque such texels also
// get full alpha. True without change when p_maxDistance <= 0; false for an empty image,
// offsets of the wrong size or an unsupported format.
bool dilateImage(ImageHandle p_image, const std::vector<uint32_t>& p_offsets, int32_t p_maxDistance,
                 bool p_makeOpaque);

}  // namespace orvo
