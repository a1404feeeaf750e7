// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/selectionmask.h"

#include <algorithm>
#include <cmath>

#include "cpr/render.h"
#include "cpr/texture.h"

namespace orvo {

// Rasterises shapes into a byte mask and uploads the result as a texture. The fill methods take
// y-up coordinates, flip the row as they write and only ever set texels to 255, so several fills
// on one mask add up to their union. uploadSelectionMask then hands the finished bytes to the GPU.
size_t SelectionMask::coveredCount() const {
  return size_t(std::count_if(texels.begin(), texels.end(), [](uint8_t p_value) { return p_value != 0; }));
}

void SelectionMask::fillRectangle(float p_cx, float p_cy, float p_hx, float p_hy) {
  // Every pixel the rectangle touches, so that a drag of one pixel still covers that pixel.
  const auto span = [](float p_centre, float p_half, uint32_t p_size, int64_t& r_first, int64_t& r_last) {
    const float lo = p_centre - std::fabs(p_half), hi = p_centre + std::fabs(p_half);
    r_first = int64_t(std::floor(lo));
    // Centre 12 with half size 2 spans 10 to 14 and gives pixels 10 to 13. With centre 10 and half
    // size 0, ceil(10) - 1 is 9, and the max brings it back to pixel 10.
    r_last = std::max(r_first, int64_t(std::ceil(hi)) - 1);
    // Clamping comes last, so a span outside the mask ends with first above last and the loops do
    // not run: 120 to 130 on a width of 100 gives 120 and 99.
    r_first = std::max<int64_t>(r_first, 0);
    r_last = std::min<int64_t>(r_last, int64_t(p_size) - 1);
  };
  int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  span(p_cx, p_hx, width, x0, x1);
  span(p_cy, p_hy, height, y0, y1);
  for (int64_t y = y0; y <= y1; ++y) {
    uint8_t* row = texels.data() + size_t(height - 1 - uint32_t(y)) * width;
    for (int64_t x = x0; x <= x1; ++x) row[x] = 255;
  }
}

void SelectionMask::fillEllipse(float p_cx, float p_cy, float p_hx, float p_hy) {
  const float ax = std::fabs(p_hx), ay = std::fabs(p_hy);
  // Written as a negated comparison so that NaN is rejected along with zero, which would divide by
  // zero below.
  if (!(ax > 0.0f) || !(ay > 0.0f)) return;
  for (uint32_t y = 0; y < height; ++y) {
    const float dy = (float(y) + 0.5f - p_cy) / ay;
    if (dy * dy > 1.0f) continue;
    uint8_t* row = texels.data() + size_t(height - 1 - y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      const float dx = (float(x) + 0.5f - p_cx) / ax;
      if (dx * dx + dy * dy <= 1.0f) row[x] = 255;
    }
  }
}

void SelectionMask::fillPolygon(const std::vector<float>& p_xy) {
  const size_t n = p_xy.size() / 2;
  if (n < 3) return;
  std::vector<float> crossings;
  for (uint32_t y = 0; y < height; ++y) {
    const float py = float(y) + 0.5f;
    crossings.clear();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const float yi = p_xy[2 * i + 1], yj = p_xy[2 * j + 1];
      // An edge counts when exactly one end lies above the row's centre line. Horizontal edges
      // therefore drop out, yj - yi is never zero below, and a vertex on the line is not counted
      // twice.
      if ((yi > py) == (yj > py)) continue;
      const float xi = p_xy[2 * i], xj = p_xy[2 * j];
      crossings.push_back(xi + (py - yi) / (yj - yi) * (xj - xi));
    }
    std::sort(crossings.begin(), crossings.end());
    uint8_t* row = texels.data() + size_t(height - 1 - y) * width;
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // Pixel centres x + 0.5 within [a, b).
      const float a = crossings[k], b = crossings[k + 1];
      // A span from 2.5 to 5.5 gives pixels 2 to 4; the centre at 5.5 is left to a span starting
      // there, so adjoining spans do not overlap.
      const int64_t first = std::max<int64_t>(0, int64_t(std::ceil(a - 0.5f)));
      const int64_t last = std::min<int64_t>(int64_t(width) - 1, int64_t(std::ceil(b - 0.5f)) - 1);
      for (int64_t x = first; x <= last; ++x) row[x] = 255;
    }
  }
}

std::unique_ptr<cpr::Texture> uploadSelectionMask(const SelectionMask& p_mask) {
  // The descriptor holds 16-bit sizes, so a width of 65536 would wrap to 0.
  if (p_mask.width == 0 || p_mask.height == 0 || p_mask.width > 0xFFFFu || p_mask.height > 0xFFFFu ||
      !cpr::Render::isInitialized())
    return nullptr;
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_mask.width);
  desc.height = uint16_t(p_mask.height);
  desc.format = cpr::R8;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  auto texture = std::make_unique<cpr::Texture>();
  if (!texture->createWithData(desc, p_mask.texels.data())) return nullptr;
  return texture;
}

}  // namespace orvo
