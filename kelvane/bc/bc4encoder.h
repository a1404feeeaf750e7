// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BC4 block encoder for one channel of 8-bit values; BC5 is two BC4 blocks (red, then green).
//
// An exhaustive search of endpoint pairs within a small window around the block's minimum and
// maximum, in the eight-value form (first endpoint above the second). A candidate is abandoned as
// soon as its error cannot win, and a flat block costs one pass over its values.
#pragma once

#include <cstdint>

namespace orvo {

// Encodes 16 values (row by row, partial blocks already padded) into the 8 bytes of r_block.
void compressBC4Block(const uint8_t* p_values, uint8_t* r_block);

}  // namespace orvo
