// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The flood fill of the flood-fill tool on the CPU: from a seed texel over the texels whose
// similarity (0..255, one byte per texel, row after row) exceeds a threshold made from the
// tolerance, optionally continuing across UV seams. The fill mask keeps each filled texel's
// similarity, so later passes can grade the coverage.
#pragma once

#include <cstdint>

namespace orvo {

class UVSeamsTable;

// (int)((1 - tolerance) x 254) + 1 as a byte: tolerance 0 gives 255 (nothing is inside),
// tolerance 1 gives 1. A texel is inside when its similarity is greater. A tolerance outside
// 0..1 counts as the nearer end, and one that is not a number as 0.
uint8_t floodFillThreshold(float p_tolerance);

// Fills r_mask (p_width x p_height bytes) from the seed at (p_u, p_v) (each truncated to a
// texel and clamped to the image). False, the mask untouched, when the seed is not inside or
// not a number (a surface with broken texture coordinates);
// otherwise the mask is cleared and every texel of the seed's 4-connected inside region gets
// its similarity. With p_seams (whose grid must have the mask's size, else it is not used) the
// fill continues at the texel each seam entry names; partners outside the image are skipped.
bool scanlineFloodFill(const uint8_t* p_source, uint8_t* r_mask, int32_t p_width, int32_t p_height, float p_u,
                       float p_v, float p_tolerance, const UVSeamsTable* p_seams);

}  // namespace orvo
