// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-IN for the painting engine's record of one mesh triangle in the surface flooder, as far
// as the triangle helpers (core/trianglegeometry.h) read it: the triangle's pixel mask. The
// painting engine's own record (pixel bounds, neighbours, seed lists) replaces it when that
// subsystem lands; a triangle without a mask is neither filled nor takes pixels from its
// neighbours.
#pragma once

#include "image/image.h"

namespace orvo {

struct FloodTriangle {
  // One 8-bit channel covering the triangle's pixel bounding box; null when none was made.
  ImageHandle pixelMask;

  bool hasPixelMask() const { return bool(pixelMask); }
};

}  // namespace orvo
