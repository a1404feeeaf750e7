// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Histograms of GPU textures: 4 x 256 bins and the mean of each channel, measured by the compute
// program "data/shader/post/histogram.comp" and read back. This is the layer effects' service
// that the texture statistics use; it lives here until that subsystem lands and then moves
// there unchanged.
#pragma once

#include <cstdint>

namespace cpr {
class Texture;
}

namespace orvo {

struct ImageHistogram {
  uint32_t count = 0;                  // texels measured (width x height of level 0)
  float means[4] = {0, 0, 0, 0};       // R, G, B, A, each 0-1
  uint32_t* bins = nullptr;            // 4 x 256 counts (R, then G, B, A); freed by the record
  ImageHistogram() = default;
  ~ImageHistogram();
  ImageHistogram(const ImageHistogram&) = delete;
  ImageHistogram& operator=(const ImageHistogram&) = delete;
};

// Zeroes the record, then measures the texture. False (means 0) for a missing or invalid texture,
// a program that did not compile or a read-back that failed. The previous output is restored.
bool computeImageHistogram(ImageHistogram& r_histogram, const cpr::Texture* p_texture);

}  // namespace orvo
