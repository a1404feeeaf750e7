// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// DirectDraw Surface files, read and written without a library: uncompressed colour-mask and
// luminance layouts, four-character and numeric format codes, the DX10 extension header,
// block-compressed data, mip chains, cube maps and volumes.
//
// DDS files store rows top-down; images are bottom-up, so reading and writing flip. BC6H and
// BC7 blocks cannot be flipped and are kept in file order both ways. A BC1-BC5 file with a level
// whose height is above 4 and no multiple of 4 reads as decoded pixels (BGRA8, R8 for BC4, RG8
// for BC5): its partly used last block row cannot be turned upside down block by block.
#pragma once

#include "image/image.h"

namespace orvo {

class Stream;

// Reads a DDS file from the stream's position: every layer (6 for cube maps) with the file's
// mip levels. The DXGI sRGB formats load as their plain forms with the image's sRGB flag set.
// Empty after one logged error; empty without a message for a stream that is not open.
ImageHandle readDDS(Stream& p_stream);

// Writes every layer and mip level. True when the header and data were handed to the stream
// in full; false without writing anything for a format DDS files of ours do not store.
// Block images (BC1-BC5) hold their blocks in image order, from the bottom row; the file's go
// from the top row, so they are flipped, and a picture whose last block row is partly used
// (height above 4 and no multiple of 4) is decoded, turned and encoded again (BC4 and BC5;
// BC1-BC3 are refused). BC6H and BC7 blocks are written as stored.
bool writeDDS(ImageHandle p_image, Stream& p_stream);

// The same for a block image whose blocks already cover the picture from its top row, as the
// file holds them (encoded from a flipped picture): every block format is written as stored.
bool writeDDSTopRowFirst(ImageHandle p_image, Stream& p_stream);

// The pixel format writeDDS stores an image of p_format in: p_format itself when the writer
// takes it, else the nearest format it takes (the caller converts first).
uint32_t ddsWritableFormat(uint32_t p_format);

}  // namespace orvo
