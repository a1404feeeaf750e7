// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Histograms of GPU textures: 4 x 256 bins and the mean of each channel, measured by the compute
// program "data/shader/post/histogram.comp" and read back. The colour table adjustments show
// them in their panels; the texture statistics read their means.
#pragma once

#include <cstdint>

namespace cpr {
class Texture;
}

namespace orvo {

struct HistogramData {
  uint32_t pixelCount = 0;             // texels measured (width x height of level 0); 0: none
  float mean[4] = {0, 0, 0, 0};        // R, G, B, A, each 0-1
  uint32_t* bins = nullptr;            // 4 x 256 counts (R, then G, B, A); freed by the record
  HistogramData() = default;
  ~HistogramData();
  void clear();
  HistogramData(const HistogramData&) = delete;
  HistogramData& operator=(const HistogramData&) = delete;
};

// Zeroes the record, then measures the texture. False (means 0) for a missing or invalid texture,
// a program that did not compile or a read-back that failed. The previous output is restored.
bool computeTextureHistogram(HistogramData& r_histogram, const cpr::Texture* p_texture);

}  // namespace orvo
