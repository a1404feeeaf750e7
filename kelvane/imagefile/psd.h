// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Photoshop documents (PSD, and the large-document variant PSB): the flattened image.
//
// A document is a 26-byte header, then sections, each led by its length: colour-mode data,
// image resources, layer and mask information (64-bit length in PSB), and the merged image.
// Every number is big-endian. The merged image is a compression code (0 raw, 1 PackBits) and
// the channels one after another, each the picture's rows top to bottom; PackBits data starts
// with a table of compressed row lengths (16-bit in PSD, 32-bit in PSB).
//
// readPSD returns the merged image and ignores the layers (psdlayered.h reads one layer);
// writePSD writes a single-image document with no layers, alpha included. The channel writers
// below are shared with the layered writer.
//
// Channel placement: BGRA8 pixels hold PSD channels 0, 1, 2, 3 (red, green, blue, alpha) in
// bytes 2, 1, 0, 3; RGBA16 and RGBA_FLOAT32 hold channel i in component i; one-channel images
// hold their one channel. 16- and 32-bit samples are read by sample, raw or run-length coded.
// Not handled: colour modes other than grey and RGB are read as if they were those, ZIP
// compression, 2-channel documents.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

class Stream;

// The file header in host byte order.
struct PSDHeader {
  char signature[4] = {'8', 'B', 'P', 'S'};
  uint16_t version = 1;        // 1 PSD, 2 PSB
  uint16_t channels = 3;       // 1 for R8 and R16 images, else 3 (4 with alpha)
  uint32_t height = 0;
  uint32_t width = 0;
  uint16_t bitsPerChannel = 8; // 8, 16 or 32
  uint16_t colourMode = 3;     // 1 grayscale, 3 RGB
};

// The merged image of a PSD or PSB file, or empty after one logged error.
ImageHandle readPSD(Stream& p_stream);
// A flattened document of a BGRA8, RGBA16, RGBA_FLOAT32 (colour and alpha), R8 or R16 image;
// PSB when the image holds 2 GiB or more. The handle is released in every case.
bool writePSD(ImageHandle p_image, Stream& p_stream);

// The pixel format writePSD stores an image of p_format in: p_format itself when the writer
// takes it, else the nearest format it takes (the caller converts first).
uint32_t psdWritableFormat(uint32_t p_format);

// Fills the header for the image (version 1); false for an empty image or a format other than
// BGRA8, R8, RGBA16, R16 and RGBA_FLOAT32. The handle is released.
bool makePSDHeader(PSDHeader& r_header, ImageHandle p_image);
// Writes the 26 header bytes, big-endian.
bool writePSDHeader(Stream& p_stream, const PSDHeader& p_header);
// The colour-mode data section: length 0, or for 32-bit documents the 74-byte HDR-toning block.
bool writePSDColourModeData(Stream& p_stream, uint32_t p_bits);

// One channel of a four-component image (BGRA8, RGBA16, RGBA_FLOAT32), raw, rows from the
// picture's top; led by compression code 0 when p_writeCompression is set.
bool writePSDChannel(Stream& p_stream, const uint8_t* p_pixels, uint32_t p_width, uint32_t p_height, uint32_t p_bits,
                     uint32_t p_channel, bool p_writeCompression);
// Compression code 0 and a one-channel image (R8, R16) raw, rows from the picture's top.
bool writePSDPlane(Stream& p_stream, const uint8_t* p_pixels, uint64_t p_rowBytes, uint32_t p_height, uint32_t p_bits);
// A channel of full values (opaque transparency): PackBits runs of 255 for 8 bits, raw full
// values for 16 and 32 bits.
bool writePSDSolidChannel(Stream& p_stream, uint32_t p_width, uint32_t p_height, uint32_t p_bits, bool p_psb);
// The bytes writePSDSolidChannel writes.
uint64_t psdSolidChannelSize(uint32_t p_width, uint32_t p_height, uint32_t p_bits, bool p_psb);

}  // namespace orvo
