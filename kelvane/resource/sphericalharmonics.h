// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Sampling a cube image by direction, beside the spherical harmonics that skies project their
// cube images onto (image/sphericalharmonics.h).
#pragma once

#include "image/image.h"
#include "image/pixelaccess.h"
#include "image/sphericalharmonics.h"

namespace orvo {

// The cube image (faces as cubeFaceDirection lays them out) sampled bilinearly within the face
// that the direction p_direction (any length) points at; mip 0. Needs readable faces.
RGBAFloat sampleCubeDirection(const CubeImageAccessor& p_cube, const float* p_direction);

}  // namespace orvo
