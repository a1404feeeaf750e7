// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The CPU image: a reference-counted block of pixel levels (layers x mip levels) in one of the
// 26 pixel formats that GPU textures share.
//
// Layout:
//   - level 0 has the image size; each further mip halves width, height and depth (not below 1);
//   - level index = layer x mipCount + mip; cube images have 6 layers;
//   - rows are tightly packed and row 0 is the BOTTOM row of the picture (file readers flip
//     top-down files); depth slices follow one another inside a level;
//   - block formats (BC1-BC7) store 4x4 blocks: a level's width and height round up to 4.
//
// Storage is 16-byte aligned and zero-filled when allocated, so a reader that stops early never
// leaks old memory into textures or files. Sizes are computed in 64 bits: an image larger than
// IMAGE_MAX_DIMENSION per side, whose storage would overflow or exceed IMAGE_MAX_BYTES, or that
// cannot be allocated, is
// refused with a logged error and holds no levels (isAllocated() is false). Use createImage to
// get an empty handle for a refused image.
//
// An image carries no lock: several threads may read one image, a writer must own it alone.
#pragma once

#include <cstdint>
#include <memory>

#include "core/check.h"
#include "core/smartreference.h"
#include "cpr/pixelformat.h"

namespace orvo {

// The largest width, height or depth an image may have.
constexpr uint32_t IMAGE_MAX_DIMENSION = 16384;
// The most storage one image may claim (1 TiB): larger requests are refused before any
// allocation is tried.
constexpr uint64_t IMAGE_MAX_BYTES = uint64_t(1) << 40;

// The image descriptor (16 bytes, compared field by field).
struct ImageDesc {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t depth = 1;
  uint16_t layers = 1;     // 6 for cube maps
  uint8_t mipCount = 1;    // construction: 1 gives one level per layer, anything else the full chain
  uint8_t format = cpr::BGRA8;  // cpr::PixelFormat

  bool operator==(const ImageDesc&) const = default;
};
static_assert(sizeof(ImageDesc) == 16, "ImageDesc is stored as 16 bytes");

// One mip level of one layer.
struct ImageLevel {
  uint8_t* data = nullptr;  // owned by the image, 16-byte aligned
  uint64_t byteSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
};

class Image : public SmartReferenceObject {
 public:
  // Copies the descriptor (a zero width, height or depth becomes 1, a format above 25 becomes
  // BGRA8, a mipCount other than 1 becomes the full chain) and allocates every level, zeroed.
  explicit Image(const ImageDesc& p_desc);
  ~Image() override;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Builds a new level table of layers x p_mipCount levels (0 means the full chain). A level
  // keeps the storage of the old level of the same layer and mip when that mip existed and its
  // byte size is unchanged; the other levels get fresh zeroed storage. On refusal (size limits,
  // out of memory) the error is logged, false returned and the image left as it was.
  bool allocateLevels(uint32_t p_mipCount);
  // allocateLevels with the full chain length.
  bool allocateMipChain();

  const ImageDesc& desc() const { return m_desc; }
  uint32_t width() const { return m_desc.width; }
  uint32_t height() const { return m_desc.height; }
  uint32_t depth() const { return m_desc.depth; }
  uint32_t layerCount() const { return m_desc.layers; }
  uint32_t mipCount() const { return m_desc.mipCount; }
  uint32_t format() const { return m_desc.format; }

  // Whether the pixel values are sRGB-encoded colour, as a file's format said (DDS files of the
  // sRGB DXGI formats). Default false: the file did not say. The values are kept as stored
  // either way; the flag is not part of the descriptor.
  bool isSRGB() const { return m_srgb; }
  void setSRGB(bool p_srgb) { m_srgb = p_srgb; }

  // False when the image was refused at construction and holds no levels.
  bool isAllocated() const { return m_levels != nullptr; }
  uint32_t levelCount() const { return m_levels ? uint32_t(m_desc.layers) * m_desc.mipCount : 0; }
  // The level of a layer and mip; both must be in range (callers pass valid indices). An index
  // out of range is our bug: a failed check, and in release builds the nearest level that exists
  // (an empty level when the image holds none).
  ImageLevel& level(uint32_t p_layer, uint32_t p_mip) {
    return isLevelInRange(p_layer, p_mip) ? m_levels[size_t(p_layer) * m_desc.mipCount + p_mip]
                                          : nearestLevel(p_layer, p_mip);
  }
  const ImageLevel& level(uint32_t p_layer, uint32_t p_mip) const {
    return const_cast<Image*>(this)->level(p_layer, p_mip);
  }
  ImageLevel* levels() { return m_levels.get(); }
  const ImageLevel* levels() const { return m_levels.get(); }

 private:
  bool isLevelInRange(uint32_t p_layer, uint32_t p_mip) const {
    return ORVO_CHECK(m_levels != nullptr) && ORVO_CHECK_LT(p_layer, uint32_t(m_desc.layers)) &&
           ORVO_CHECK_LT(p_mip, uint32_t(m_desc.mipCount));
  }
  // After a failed check: the level nearest to the one asked for, or an empty level.
  ImageLevel& nearestLevel(uint32_t p_layer, uint32_t p_mip);

  ImageDesc m_desc;
  std::unique_ptr<ImageLevel[]> m_levels;
  bool m_srgb = false;
};

using ImageHandle = SmartReference<Image>;

// A new image, or an empty handle (after a logged error) when it was refused.
ImageHandle createImage(const ImageDesc& p_desc);
// Like createImage, but keeps p_desc.mipCount as it is (any count from 1, not only 1 or the full
// chain): for results that mirror another image's level table.
ImageHandle createImageWithMips(const ImageDesc& p_desc);
// A new image with the same descriptor, sRGB flag and a copy of every level; empty for an
// empty handle.
ImageHandle duplicateImage(ImageHandle p_image);

// floor(log2(largest of width, height, depth)) + 1: levels until all three reach 1.
uint32_t fullMipChainLength(uint32_t p_width, uint32_t p_height, uint32_t p_depth);
// Bytes of one level (block formats round width and height up to 4); false on 64-bit overflow.
bool computeLevelByteSize(uint32_t p_format, uint32_t p_width, uint32_t p_height, uint32_t p_depth,
                          uint64_t& r_bytes);
// True for an image handle that holds levels.
inline bool hasLevels(const ImageHandle& p_image) { return p_image && p_image->isAllocated(); }

}  // namespace orvo
