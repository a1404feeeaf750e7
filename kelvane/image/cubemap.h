// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Cube images from a latitude-longitude panorama or an unfolded cross.
//
// Results are six-layer RGBA_FLOAT32 images with one mip level, faces in the order +X, -X,
// +Y, -Y, +Z, -Z, each face's pixel (x, y) looking along cubeFaceDirection (pixelaccess.h).
#pragma once

#include "image/image.h"

namespace orvo {

// Face size of the cube made from a panorama p_width wide: powers of two from 2 up to the
// quarter width (or the last power short of it by more than a quarter), at most 2048.
uint32_t panoramaCubeFaceSize(uint32_t p_width);

// Samples the panorama (u = azimuth / 2 pi + 0.5 with azimuth = atan2(z, x), v = elevation / pi
// + 0.5) bilinearly for every face pixel. Empty for an empty image or a format without a plain
// reader.
ImageHandle panoramaToCube(ImageHandle p_panorama);

// Copies the six faces out of a horizontal (4 x 3 faces) or vertical (3 x 4 faces) cross.
// Empty for an empty image, a shape that does not match (width x 3 = height x 4 horizontally,
// width x 4 = height x 3 vertically) or a format without a plain reader.
ImageHandle crossToCube(ImageHandle p_image, bool p_vertical);

}  // namespace orvo
