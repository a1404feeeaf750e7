// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Pieces shared by the flattened and the layered PSD code: big-endian fields, the messages,
// the header reader and the channel decoders. Not part of the library's interface.
#pragma once

#include <cstdint>
#include <vector>

#include "imagefile/psd.h"

namespace orvo {

class BufferedStreamReader;

namespace psd_detail {

extern const char* const MSG_SIGNATURE;
extern const char* const MSG_COMPRESSION;
extern const char* const MSG_BITS;      // %i: bits per channel
extern const char* const MSG_CHANNELS;  // %i: channel count
extern const char* const MSG_TRUNCATED;
extern const char* const MSG_NO_PIXELS;
extern const char* const MSG_COLOUR_MODE;  // %i: colour mode

inline void putBE16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void putBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void putBE64(uint8_t* p, uint64_t v) {
  putBE32(p, uint32_t(v >> 32));
  putBE32(p + 4, uint32_t(v));
}
inline uint32_t getBE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t getBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t getBE64(const uint8_t* p) { return uint64_t(getBE32(p)) << 32 | getBE32(p + 4); }

// Whole-buffer writes; false when the stream took fewer bytes.
bool writeBytes(Stream& p_stream, const void* p_data, uint64_t p_count);
bool writeBE16(Stream& p_stream, uint32_t p_value);
bool writeBE32(Stream& p_stream, uint32_t p_value);

// Big-endian reads through the buffered reader; false at the end of the data.
bool readBE16(BufferedStreamReader& p_in, uint32_t& r_value);
bool readBE32(BufferedStreamReader& p_in, uint32_t& r_value);
bool readBE64(BufferedStreamReader& p_in, uint64_t& r_value);
// Skips a section led by a 32-bit length (64-bit when p_wide); false when it cannot.
bool skipSection(BufferedStreamReader& p_in, bool p_wide);

// Reads the 26-byte header; false (after logging the reason) for another signature, and for
// a width or height of 0 or beyond what an image can have.
bool readPSDHeader(BufferedStreamReader& p_in, PSDHeader& r_header);
// Whether the channels hold grey or red, green and blue values (and alpha) the readers can take
// as they are: grayscale, duotone (whose channel is its grey image) and RGB documents. Indexed,
// CMYK, Lab and multichannel documents store other values in their channels.
bool isReadableColourMode(uint32_t p_colourMode);

// Where one channel's samples go in an image level. File rows come top-down and are placed
// bottom-up; big-endian samples become host order.
struct PSDChannelTarget {
  uint8_t* pixels = nullptr;  // level 0 storage
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t sampleBytes = 1;   // 1, 2 or 4
  uint32_t pixelStride = 1;   // bytes per image pixel
  uint32_t offset = 0;        // byte of the channel's sample inside a pixel
};
// The target of PSD channel p_channel (0 red, 1 green, 2 blue, 3 alpha) in a BGRA8, RGBA16,
// RGBA_FLOAT32 or one-channel image.
PSDChannelTarget psdChannelTarget(Image& p_image, uint32_t p_channel);

// The merged image of a document stores colour composited over white wherever it is not
// opaque (alpha a: stored = colour x a + white x (1 - a)), as Photoshop writes it and other
// readers expect. blendMergedOverWhite gives such a copy of a four-component image (empty when
// out of memory); unblendMergedFromWhite restores the colour in place (where alpha is 0 the
// colour stays as stored).
ImageHandle blendMergedOverWhite(const ImageHandle& p_image);
void unblendMergedFromWhite(Image& p_image);

// Reads one channel of raw rows into the target; false when the data ran out.
bool readRawChannel(BufferedStreamReader& p_in, const PSDChannelTarget& p_target);
// Decodes one channel of PackBits rows (byte runs over the rows' big-endian sample bytes) into
// the target; a run past the channel's last byte is cut there. False when the data ran out.
bool readPackBitsChannel(BufferedStreamReader& p_in, const PSDChannelTarget& p_target);

}  // namespace psd_detail
}  // namespace orvo

namespace orvo {

struct PSDLayerItem;

namespace psd_detail {

// writeLayeredPSD with the size above which the document becomes PSB (1 GiB there; tests use
// smaller values to write PSB documents of small images).
bool writeLayeredPSDDocument(const PSDLayerItem* p_items, uint32_t p_count, Stream& p_stream, bool p_mergedAlpha,
                             uint64_t p_psbThreshold);

// Reads one layer channel (its compression code, then raw or run-length rows of the document's
// size) into PSD channel p_channel of a four-component image. When the document has one channel
// the value is copied into the other two colour components. False (after logging) for an
// unknown compression code, or when the data ran out.
bool readPSDLayerChannel(uint32_t p_channel, Image& p_image, BufferedStreamReader& p_in, bool p_psb, uint32_t p_width,
                         uint32_t p_height, uint32_t p_bits, uint32_t p_channelCount);

}  // namespace psd_detail
}  // namespace orvo
