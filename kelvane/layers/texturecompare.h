// Measuring how far one image departs from another: the live compositor's results against the
// standard evaluation, and calibration renders against their references.
//
//   CompareTextures        two render-target textures read back and compared on the CPU
//                          (8- and 16-bit formats, an optional mask and level source, an
//                          optional heat texture of the per-texel error);
//   compareImages          the same comparison of two CPU images;
//   errorHeatImage         per-texel errors as a BGRA8 picture through a five-stop ramp
//                          (black, dark blue, red, yellow, white);
//   computeErrorHistogram  the histogram on the GPU ("errorHistogram.comp" for four-component
//                          references, "errorHistogramMono.comp" for one or two components),
//                          16 x 16 threads per group into a 4096-byte buffer of 256
//                          sum/count pairs by level.
//
// Every failing comparison logs its reason (information) and returns the reset histogram.
// Read-back images hold a texture's rows in reverse (read-back) order; a level image is given
// in that order, and the heat image turns it back into the textures' own order.
// Main thread only (GPU read-back and dispatch).
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"
#include "layers/errorhistogram.h"
#include "resource/textureresource.h"

namespace cpr {
class Buffer;
class Texture;
}  // namespace cpr

namespace orvo {

ErrorHistogram CompareTextures(SmartReference<TextureResource> p_a, SmartReference<TextureResource> p_b,
                               SmartReference<TextureResource> p_mask, SmartReference<TextureResource>* r_heat,
                               ImageHandle p_level);

// With r_heat given, the heat image (BGRA8, the size of the inputs) is stored there.
ErrorHistogram compareImages(ImageHandle p_a, ImageHandle p_b, ImageHandle p_mask, ImageHandle* r_heat,
                             ImageHandle p_level);

ImageHandle errorHeatImage(const std::vector<float>& p_errors, uint32_t p_width, uint32_t p_height);

// The ramp colour (r, g, b bytes) of entry j (0-255).
void errorRampColor(int p_index, uint8_t r_rgb[3]);

// The level of a texel is read from p_level (the reference when null). The buffer is made
// again on every call. Every colour component of the format is compared; p_valueOnly
// compares only the first of a two-component format (layer channels keep their coverage in
// the second, which the live pass does not reproduce).
ErrorHistogram computeErrorHistogram(const cpr::Texture* p_reference, const cpr::Texture* p_test,
                                     const cpr::Texture* p_level, cpr::Buffer& r_buffer, bool p_valueOnly = false);

}  // namespace orvo
