// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/denoiseimage.h"

#include <algorithm>

#include "core/rangeworkers.h"
#include "image/imageops.h"

namespace orvo {

// Both constructors and fromImage size the planes here. Widening to size_t first keeps the product
// from wrapping at 32 bits; 1920 x 1080 gives 2,073,600 pixels and 6,220,800 floats of rgb. The
// values are indeterminate until the caller writes each of them.
DenoiseImage::DenoiseImage(const ImageDesc& p_desc, bool p_keepAlpha, Unset) : desc(p_desc) {
  const size_t pixels = size_t(desc.width) * desc.height;
  rgb.resize(pixels * 3);
  if (p_keepAlpha) alpha.resize(pixels);
}

DenoiseImage::DenoiseImage(const ImageDesc& p_desc, bool p_keepAlpha) : DenoiseImage(p_desc, p_keepAlpha, Unset{}) {
  const uint32_t width = desc.width;
  const bool keepAlpha = p_keepAlpha;
  // Each range covers rows p_first up to but not including p_end, so separate ranges touch
  // separate floats and need no lock.
  forEachRange(desc.height, 16, [&](uint32_t p_first, uint32_t p_end) {
    std::fill(rgb.begin() + ptrdiff_t(size_t(p_first) * width * 3), rgb.begin() + ptrdiff_t(size_t(p_end) * width * 3),
              0.0f);
    if (keepAlpha)
      std::fill(alpha.begin() + ptrdiff_t(size_t(p_first) * width), alpha.begin() + ptrdiff_t(size_t(p_end) * width),
                1.0f);
  });
}

SmartReference<DenoiseImage> DenoiseImage::fromImage(const ImageHandle& p_image, bool p_keepAlpha) {
  if (!hasLevels(p_image)) return nullptr;
  ImageHandle source = p_image;
  if (source->format() != cpr::RGBA_FLOAT32) source = convertImageFormat(source, cpr::RGBA_FLOAT32);
  // Checked again because the conversion may have failed; source also keeps a converted image
  // alive while the loop reads its texels.
  if (!hasLevels(source)) return nullptr;
  SmartReference<DenoiseImage> result = new DenoiseImage(source->desc(), p_keepAlpha, Unset{});
  const ImageLevel& level = source->level(0, 0);
  const float* texels = reinterpret_cast<const float*>(level.data);
  const uint32_t width = level.width;
  DenoiseImage& target = *result;
  forEachRange(level.height, 16, [&](uint32_t p_first, uint32_t p_end) {
    // i counts pixels over the whole image, four floats apart in the source and three in rgb: at
    // width 100, row 2 starts at i = 200, reading from texel float 800 and writing from rgb float
    // 600.
    for (size_t i = size_t(p_first) * width; i < size_t(p_end) * width; ++i) {
      target.rgb[i * 3 + 0] = texels[i * 4 + 0];
      target.rgb[i * 3 + 1] = texels[i * 4 + 1];
      target.rgb[i * 3 + 2] = texels[i * 4 + 2];
      if (p_keepAlpha) target.alpha[i] = texels[i * 4 + 3];
    }
  });
  return result;
}

}  // namespace orvo
