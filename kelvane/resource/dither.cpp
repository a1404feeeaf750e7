// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/dither.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace orvo {

Dither::Dither() {
  constexpr uint32_t kSize = 64;
  std::vector<uint8_t> texels(kSize * kSize * 4);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      for (uint32_t c = 0; c < 4; ++c) {
        // Interleaved gradient noise, each channel at another offset.
        const float px = float(x + 17 * c), py = float(y + 29 * c);
        const float v = std::fmod(52.9829189f * std::fmod(0.06711056f * px + 0.00583715f * py, 1.0f), 1.0f);
        texels[(y * kSize + x) * 4 + c] = uint8_t(v * 255.0f + 0.5f);
      }
    }
  }
  cpr::TextureDesc desc;
  desc.width = desc.height = kSize;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  m_texture.createWithData(desc, texels.data());
}

}  // namespace orvo
