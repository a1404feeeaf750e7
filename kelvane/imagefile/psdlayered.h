// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Layered Photoshop documents: the texture baker writes its maps as pixel layers, optionally in
// groups (one per material, each with a layer named "Composite"), over a merged image; a texture
// slot can refer to one layer of such a document by name.
//
// Written layout (big-endian; lengths 4 bytes in PSD, 8 in PSB): header, colour-mode data,
// image resources, then the layer and mask section:
//
//   layer-and-mask length | layer-info length | layer count u16 |
//   records, bottom layer first | channel data, bottom layer first | [pad to even] |
//   global layer-mask length 0 | merged image
//
// Pixel layers cover the whole document with channels 0, 1, 2 (raw), -1 (opaque transparency)
// and, with the alpha switch, -2: the image's alpha as the layer's user mask. Group headers and
// end markers carry a section divider ("lsct") and four channels that hold only their
// compression code, so that every reader finds data for each channel it was told about.
// A name the Pascal name cannot hold as it is (characters beyond ASCII, more than 255 bytes) is
// written there in ASCII ("?" for each other character, cut at 255 bytes) and whole in a
// Unicode name block ("luni", UTF-16BE), which the reader prefers.
//
// The layer reader is made for documents laid out like the writer's: it steps over channel
// data by the lengths the records give, reads a layer's colour channels (raw or run-length),
// and refuses layers that do not cover the whole document. Transparency and masks are not read;
// layers come back opaque.
#pragma once

#include <cstdint>
#include <string>

#include "image/image.h"

namespace orvo {

class Stream;

enum PSDLayerKind : uint16_t {
  PSD_LAYER_PIXELS = 0,
  PSD_LAYER_GROUP_OPEN = 1,    // group header, shown open
  PSD_LAYER_GROUP_CLOSED = 2,  // group header, shown closed
  PSD_LAYER_GROUP_END = 3,     // end-of-group marker
};

// One entry of the writer's list, in top-to-bottom order of the document.
struct PSDLayerItem {
  ImageHandle image;     // the layer's pixels; may be empty for group headers and end markers
  std::string name;      // empty: "Group" for group headers, "Image" for pixel layers
  uint16_t kind = PSD_LAYER_PIXELS;  // 0 pixels, 3 end of group, any other value a group header
                                     // whose value is its section-divider type
  uint8_t alpha = 0;     // non-zero: the image's alpha becomes the layer's user mask
};

// Writes a layered document of four-component images (BGRA8, RGBA16, RGBA_FLOAT32) of one size
// and format; the merged image is the first item's image (with its alpha as a fourth channel
// when p_mergedAlpha is set). PSB when the item images hold more than 1 GiB together. False for
// an empty list, a pixel layer without an image, images that differ, an unsupported format or a
// stream that does not take the bytes.
bool writeLayeredPSD(const PSDLayerItem* p_items, uint32_t p_count, Stream& p_stream, bool p_mergedAlpha);

// The pixels of the layer named p_name (or of the "Composite" layer of the group so named), or
// empty. When several share the name, the one nearest the document's top level is taken, and of
// those the upper one. A name no layer has gives an empty result
// without a message; a document the reader cannot take logs one error.
ImageHandle readPSDLayer(Stream& p_stream, const char* p_name);

// Writes a section or channel length: 8 bytes in PSB, else 4.
bool writePSDLength(Stream& p_stream, uint64_t p_value, bool p_psb);

}  // namespace orvo
