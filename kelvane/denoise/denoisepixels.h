// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The pixel rules around the denoiser: mixing the denoised image into the noisy one, writing an
// image into a texture, and widening read-back texels of the half-float formats to floats.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace cpr {
class Texture;
}

namespace orvo {

class DenoiseImage;

// A new RGBA_FLOAT32 image with the noisy image's descriptor. Strength -1: the denoised RGB.
// Otherwise per pixel, with L = 0.299 R + 0.587 G + 0.114 B (0 when negative): e = 1 where
// L(noisy) > L(denoised) + 0.1 (a firefly) or the noisy RGB is not finite, else the strength;
// RGB = (1 - e) noisy + e denoised (the denoised RGB itself where e = 1).
// Alpha is the noisy image's (1 without). Empty when the sizes differ.
ImageHandle mixDenoised(const DenoiseImage& p_denoised, const DenoiseImage& p_noisy, float p_strength);
// The same mix in place: r_denoised (RGBA_FLOAT32, the denoised RGB) takes the mix and the noisy
// image's alpha; p_noisy is RGBA_FLOAT32 of the same size (false and nothing written otherwise).
bool mixDenoisedInPlace(const ImageHandle& r_denoised, const ImageHandle& p_noisy, float p_strength);

// Writes the image into mip 0 of the texture: row by row when the formats are equal, as half
// floats (by truncation) for an RGBA_FLOAT16 texture from an RGBA_FLOAT32 image; any other pair,
// or a size mismatch, writes nothing. False when nothing was written.
bool uploadImageToTexture(cpr::Texture& r_texture, const ImageHandle& p_image);

// Widens read-back texels in place, last pixel first: RGBA_FLOAT16 halves and packed
// R11G11B10_FLOAT values become floats (alpha 0 for the packed format), an R_FLOAT32 value
// becomes grey (itself in red, green and blue, alpha 1); the image's storage
// must hold the widened floats (an RGBA_FLOAT32 image). Other formats are left as they are.
void expandReadbackPixels(const ImageHandle& r_image, uint32_t p_sourceFormat);
// The same over p_count texels of raw memory holding room for 4 floats each.
void expandReadbackPixels(void* r_pixels, uint64_t p_count, uint32_t p_sourceFormat);

}  // namespace orvo
