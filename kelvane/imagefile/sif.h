// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SIF: the program's compact format for mostly empty pictures (the sparse paint layers' chunk
// pictures). A DDS-like header, then every row as runs that skip zero bytes:
//
//   "SIF " | header size u32 (48) | flags u32 (0x100F) | height u32 | width u32 |
//   pixel-format size u32 (16) | pixel-format flags u32 (bit 0: half floats) |
//   bytes per pixel u32 | channels u32 | 16 reserved bytes            (little-endian)
//   row: runs of  skip u16 | literal u16 | literal bytes  until the row is covered
//
// Only level 0 of layer 0 is stored, rows in image order (bottom row first). It is found by its
// magic, not by a file extension. A run covers at most 65,532 zero bytes and 65,535 literal
// bytes: longer stretches are split into several runs, so rows of any width are stored whole.
#pragma once

#include "image/image.h"

namespace orvo {

class Stream;

// Empty (silently) when the stream is not open; empty after a logged error for a header it does
// not take. Damaged rows are logged and left partly filled; the image is still returned.
ImageHandle readSIF(Stream& p_stream);
// False for a closed stream or an empty image, and after a logged error for a format SIF does
// not store or a stream that does not take the bytes.
bool writeSIF(ImageHandle p_image, Stream& p_stream);

}  // namespace orvo
