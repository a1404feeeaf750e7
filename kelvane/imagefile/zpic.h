// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ZPIC: the program's own image file (extension "zpic"). It stores an Image exactly as it is
// in memory (every layer, mip level and depth slice) for the formats that have a ZPIC code:
// 8-bit, 16-bit and 32-bit float channels and BC4-BC7 blocks.
//
// File layout (little-endian), a 28-byte header and then chunks, nothing after the last:
//
//   "ZPIC" | version u16 (257) | code u16 | width u32 | height u32 | depth u32 |
//   layers u16 | mips u16 (low byte used) | rows per chunk u32
//   chunk: payload size u32 | filter u8 | compression u8 (1 zstd, 0 stored) | payload
//
// Chunks go layer by layer, mip by mip, depth slice by slice, and inside a slice in bands of
// "rows per chunk" rows from row 0 (the bottom row) up. A zstd chunk is one frame holding the
// band after a byte filter (1: byte-plane delta, 2: byte-plane average); a stored chunk holds
// the band's bytes unfiltered. For block formats a "row" is a quarter of a row of 4x4 blocks.
//
// Reading never trusts the file: a band is decompressed into exactly its own bytes (a frame of
// any other length is a decompression error), the scratch buffers are sized by the image, not
// by the header's rows per chunk, and short reads are reported as corrupt chunks.
// Not handled: formats without a code (half floats, packed formats, BC1-BC3, depth).
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

class Stream;

// Reads a ZPIC file from the stream's current position; empty (after one logged error) when
// the file is not a valid ZPIC file.
ImageHandle readZPIC(Stream& p_stream);
// Writes the image; false (after a logged error) for an unsupported format or size, or when the
// stream does not take the bytes. The handle is released in every case.
bool writeZPIC(ImageHandle p_image, Stream& p_stream);

// The pixel format writeZPIC stores an image of p_format in: p_format itself when the writer
// takes it, else the nearest format it takes (the caller converts first).
uint32_t zpicWritableFormat(uint32_t p_format);

// The ZPIC code of a pixel format (0 when it has none) and back (PIXEL_FORMAT_NONE for 0 or an
// unknown code).
uint16_t zpicCodeForFormat(uint32_t p_format);
uint32_t zpicFormatForCode(uint32_t p_code);

// Filter routines. An encoder turns rows [p_firstRow, p_firstRow + p_rows) of a depth slice of
// p_width pixels into byte planes at r_planes and returns the bytes produced (the band's byte
// count); a decoder turns planes back into those rows of the slice. The average filter reads
// the row below the band from the slice, so the band's lower rows must already be decoded.
using ZPICEncoder = uint64_t (*)(uint8_t* r_planes, const uint8_t* p_slice, uint32_t p_width, uint32_t p_rows,
                                 uint32_t p_firstRow);
using ZPICDecoder = void (*)(uint8_t* r_slice, const uint8_t* p_planes, uint32_t p_width, uint32_t p_rows,
                             uint32_t p_firstRow);
// The routine for filter 1 or 2 and one of the nine per-pixel codes; null otherwise.
ZPICEncoder zpicEncoderFor(uint32_t p_filter, uint32_t p_code);
ZPICDecoder zpicDecoderFor(uint32_t p_filter, uint32_t p_code);

// True for BC1-BC7.
bool isBlockCompressed(uint32_t p_format);

}  // namespace orvo
