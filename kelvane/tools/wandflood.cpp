// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/wandflood.h"

#include <cmath>
#include <vector>

#include "cpr/pixelformat.h"
#include "paint/texelmatch.h"

namespace orvo {

uint32_t wandSeedTexel(float p_coordinate, uint32_t p_size) {
  if (p_size == 0) return 0;
  // The texel under the coordinate: texel k covers [k / size, (k + 1) / size).
  const double texel = double(p_size) * double(p_coordinate);
  if (!(texel >= 0.0) || texel >= double(p_size - 1)) return p_size - 1;
  return uint32_t(texel);
}

ImageHandle floodFillUV(const ImageHandle& p_source, float p_u, float p_v, float p_tolerancePercent, bool p_normal) {
  if (!hasLevels(p_source)) return ImageHandle();
  TexelMatch match;
  if (!match.setup(p_source->format(), p_normal, p_tolerancePercent * 0.01f)) return ImageHandle();
  const ImageLevel& level = p_source->level(0, 0);
  const uint32_t w = level.width, h = level.height, b = match.bytesPerTexel();
  if (w == 0 || h == 0 || uint64_t(w) * h * b > level.byteSize) return ImageHandle();
  ImageDesc desc = p_source->desc();
  desc.format = cpr::R8;
  desc.mipCount = 1;
  ImageHandle mask = createImage(desc);
  if (!hasLevels(mask)) return ImageHandle();
  uint8_t* marks = mask->level(0, 0).data;
  const uint8_t* texels = level.data;
  const uint64_t seed = uint64_t(wandSeedTexel(p_u, w)) + uint64_t(w) * wandSeedTexel(p_v, h);
  const uint8_t* sample = texels + seed * b;
  auto matches = [&](uint64_t p_index) { return match.matches(sample, texels + p_index * b); };

  std::vector<uint64_t> stack{seed};
  uint64_t markCount = 0;
  const uint64_t limit = 2 * uint64_t(w) * h;
  while (!stack.empty() && markCount < limit) {
    const uint64_t index = stack.back();
    stack.pop_back();
    // A span already marked was scanned whole, its neighbours' seeds with it.
    if (marks[index]) continue;
    const uint64_t y = index / w, row = y * w;
    const int64_t start = int64_t(index % w);
    int64_t x = start;
    // The column is tested before the texel is read: the scan never reads left of the row.
    while (x >= 0 && matches(row + uint64_t(x))) --x;
    // A texel that does not match starts nothing (a normal need not match itself).
    if (x == start) continue;
    bool above = false, below = false;
    for (++x; x < int64_t(w); ++x) {
      const uint64_t at = row + uint64_t(x);
      if (!matches(at) || markCount >= limit) break;
      marks[at] = 255;
      ++markCount;
      if (y > 0) {
        const uint64_t up = at - w;
        if (!above) {
          if (marks[up] == 0 && matches(up)) {
            stack.push_back(up);
            above = true;
          }
        } else if (!matches(up)) {
          above = false;
        }
      }
      if (y + 1 < h) {
        const uint64_t down = at + w;
        if (!below) {
          if (marks[down] == 0 && matches(down)) {
            stack.push_back(down);
            below = true;
          }
        } else if (!matches(down)) {
          below = false;
        }
      }
    }
  }
  return mask;
}

}  // namespace orvo
