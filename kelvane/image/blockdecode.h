// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CPU decoding of BC1 to BC5 blocks into RGBA floats, for format conversion and for readers that
// must reorder rows across blocks.
//
// A block covers 4x4 texels; texel t = row x 4 + column, row 0 being the block's first row in
// storage order (the bottom row of the block, as images are stored bottom-up). BC1 blocks are
// 8 bytes; BC2 and BC3 blocks are 16 bytes with the alpha block first. BC4 blocks (8 bytes) give
// red, BC5 blocks (16 bytes, red then green) red and green; their blue is 0 and alpha 1. BC6H
// and BC7 are not decoded on the CPU.
#pragma once

#include <cstdint>

namespace orvo {

// Decodes one block of p_format (BC1 to BC5) into 16 RGBA texels (64 floats).
// False for any other format.
bool decodeColorBlock(uint32_t p_format, const uint8_t* p_block, float* r_texels);

}  // namespace orvo
