// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/scanlinefloodfill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/uvseamstable.h"

namespace orvo {

// Fills row by row from an explicit stack of seed texels instead of recursing. Each popped seed is
// widened to its whole horizontal run, and the run pushes seeds for the rows above and below and
// for seam partners. The mask doubles as the visited map, which works because the threshold is at
// least 1 and a filled texel is therefore never 0.
uint8_t floodFillThreshold(float p_tolerance) {
  // Past 1 the byte would wrap to a high threshold, and NaN has no integer value.
  if (!(p_tolerance >= 0.0f)) p_tolerance = 0.0f;
  if (p_tolerance > 1.0f) p_tolerance = 1.0f;
  // A tolerance of 0.5 gives 127 + 1 = 128, so 129 is the lowest similarity that is filled.
  return uint8_t(int((1.0 - double(p_tolerance)) * 254.0) + 1);
}

bool scanlineFloodFill(const uint8_t* p_source, uint8_t* r_mask, int32_t p_width, int32_t p_height, float p_u,
                       float p_v, float p_tolerance, const UVSeamsTable* p_seams) {
  if (!p_source || !r_mask || p_width <= 0 || p_height <= 0) return false;
  if (!std::isfinite(p_u) || !std::isfinite(p_v)) return false;
  // Far outside the image the product has no int value either; the clamp gives the edge.
  p_u = std::clamp(p_u, 0.0f, 1.0f);
  p_v = std::clamp(p_v, 0.0f, 1.0f);
  // A coordinate of exactly 1 truncates to the width, one past the last texel; the clamp brings it
  // back.
  const int32_t x0 = std::clamp(int32_t(float(p_width) * p_u), 0, p_width - 1);
  const int32_t y0 = std::clamp(int32_t(float(p_height) * p_v), 0, p_height - 1);
  const uint8_t threshold = floodFillThreshold(p_tolerance);
  const size_t w = size_t(p_width);
  if (p_source[size_t(y0) * w + x0] <= threshold) return false;

  // The seam grid is only meaningful for the size it was made for.
  const UVSeamsTable::Texel* seams = nullptr;
  if (p_seams && p_seams->width() == uint32_t(p_width) && p_seams->height() == uint32_t(p_height) &&
      p_seams->table().size() == w * size_t(p_height))
    seams = p_seams->table().data();

  // Cleared only after the seed has passed, since any nonzero byte would count as already filled.
  std::memset(r_mask, 0, w * size_t(p_height));
  std::vector<int32_t> stack;
  stack.reserve(1024);
  stack.push_back(x0);
  stack.push_back(y0);
  auto open = [&](size_t p_index) { return p_source[p_index] > threshold && r_mask[p_index] == 0; };

  while (!stack.empty()) {
    // Coordinates are pushed x first, then y, so they come off in reverse.
    const int32_t y = stack.back();
    stack.pop_back();
    int32_t x = stack.back();
    stack.pop_back();
    const size_t row = size_t(y) * w;
    const uint8_t* src = p_source + row;
    uint8_t* mask = r_mask + row;
    while (x >= 0 && src[x] > threshold && mask[x] == 0) --x;
    // The loop stops one texel left of the run, so step back in. For a seed filled since it was
    // pushed, this lands just right of it, where the next loop ends at once.
    ++x;
    const uint8_t* srcAbove = y > 0 ? src - w : nullptr;
    uint8_t* maskAbove = y > 0 ? mask - w : nullptr;
    const uint8_t* srcBelow = y < p_height - 1 ? src + w : nullptr;
    uint8_t* maskBelow = y < p_height - 1 ? mask + w : nullptr;
    // One seed per stretch of inside texels is enough, because a popped seed fills its whole
    // stretch. If the row above is inside at 3 to 5 and 8 to 9, a run over 2 to 10 pushes only 3
    // and 8.
    bool above = false, below = false;
    while (x < p_width && src[x] > threshold && mask[x] == 0) {
      if (seams) {
        const UVSeamsTable::Texel& partner = seams[row + size_t(x)];
        // An entry naming its own texel means no seam there.
        if ((partner.x != uint32_t(x) || partner.y != uint32_t(y)) && partner.x < uint32_t(p_width) &&
            partner.y < uint32_t(p_height) && open(size_t(partner.y) * w + size_t(partner.x))) {
          stack.push_back(int32_t(partner.x));
          stack.push_back(int32_t(partner.y));
        }
      }
      mask[x] = src[x];
      if (srcAbove) {
        const bool inside = srcAbove[x] > threshold;
        if (above) {
          if (!inside) above = false;
        } else if (inside && maskAbove[x] == 0) {
          stack.push_back(x);
          stack.push_back(y - 1);
          above = true;
        }
      }
      if (srcBelow) {
        const bool inside = srcBelow[x] > threshold;
        if (below) {
          if (!inside) below = false;
        } else if (inside && maskBelow[x] == 0) {
          stack.push_back(x);
          stack.push_back(y + 1);
          below = true;
        }
      }
      ++x;
    }
  }
  return true;
}

}  // namespace orvo
