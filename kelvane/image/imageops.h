// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Whole-image operations: pixel-format conversion (with CPU decoding of BC1-BC3), sRGB and
// linear conversion in place, widening to 16 bits and narrowing to 8 bits, channel reordering
// and vertical flipping. Resampling, mip generation and cube construction have their own
// headers (resize.h, mipmap.h, cubemap.h).
//
// Every operation takes the image handle by value. Operations that build an image return a new
// handle, empty on failure; in-place operations return a success flag. They log nothing: the
// callers report failures in their own words. Operations cover every layer, mip level and
// depth slice.
#pragma once

#include <cstdint>
#include <utility>

#include "image/image.h"

namespace orvo {

// A new image of the same size, layers and mip levels in p_format. Empty for an empty image,
// a target without a plain writer (block and depth formats) or a source without a plain reader
// (block formats other than BC1-BC3, depth formats).
ImageHandle convertImageFormat(ImageHandle p_image, uint32_t p_format);

// The sums of red, green and blue over the first width x height texels of level 0, in texel
// order, of the values convertImageFormat(p_image, RGBA_FLOAT32) would hold, without making
// that image. False where that conversion has no plain path (block formats, no reader).
bool sumLevelRGBAsFloats(const ImageHandle& p_image, double (&r_sums)[3]);

// Converts the pixels between sRGB encoding and linear values, in place; alpha never changes.
// False for an empty image or a format without pixel functions.
bool convertImageColorSpace(ImageHandle p_image, bool p_toLinear);
inline bool imageSRGBToLinear(ImageHandle p_image) { return convertImageColorSpace(std::move(p_image), true); }
inline bool imageLinearToSRGB(ImageHandle p_image) { return convertImageColorSpace(std::move(p_image), false); }

// BGRA8 -> RGBA16, R8 -> R16, RG8 -> RG16 with each byte v becoming v x 257 (255 stays full
// scale). 16-bit images come back as the same handle; other formats give an empty result.
ImageHandle widenImageTo16Bit(ImageHandle p_image);

// RGBA16 -> BGRA8, R16 -> R8, RG16 -> RG8 (byte = value >> 8), optionally sRGB-encoding the
// colour channels first. With dither the byte is value / 257 rounded up or down by a
// reproducible per-pixel random threshold against the remainder, so the mean keeps the exact
// value and widened bytes come back unchanged. 8-bit images come back as the same
// handle (sRGB-encoded in place when asked); other formats give an empty result.
ImageHandle narrowImageTo8Bit(ImageHandle p_image, bool p_dither, bool p_sRGB);

// Reorders channels by a map of four source indices. BGRA8 scatters its stored bytes (the byte
// at position map[i] receives old byte i, in memory order B, G, R, A); other formats gather
// over RGBA (out[i] = in[map[i]]). The identity map and one-channel formats change nothing.
bool swizzleImageChannels(ImageHandle p_image, const uint8_t p_map[4]);

// Flips every level, layer and depth slice vertically in place. BC1-BC5 swap rows of blocks and
// flip each block inside; BC6H and BC7 cannot be flipped (false, data untouched).
bool flipImageVertical(ImageHandle p_image);

}  // namespace orvo
