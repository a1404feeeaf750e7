// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/coveragefromimage.h"

#include <algorithm>
#include <cstring>

#include "layers/sparseimage.h"

namespace orvo {

namespace {

// Floor division for possibly negative positions.
int64_t coverageFloorDiv(int64_t p_value, int64_t p_divisor) {
  int64_t q = p_value / p_divisor;
  if ((p_value % p_divisor != 0) && ((p_value < 0) != (p_divisor < 0))) --q;
  return q;
}

}  // namespace

void updateCoverageFromImage(const SparseImage& p_image, SparseData_t<16, 16>& r_coverage,
                             int32_t r_sectorKeys[kSectorCount]) {
  std::memset(r_coverage.sectors, 0, sizeof(r_coverage.sectors));
  std::memset(r_sectorKeys, 0, sizeof(int32_t) * kSectorCount);
  const uint32_t width = p_image.descriptor.width;
  const uint32_t height = p_image.descriptor.height;
  if (width == 0 || height == 0) return;
  // A chunk covers the sectors its texels' UV span touches: texels x to x + d - 1 span u from
  // x / W to (x + d) / W, so columns floor(16 x / W) to ceil(16 (x + d) / W) - 1, and rows the
  // same way from the top (v grows upward). On sides that are multiples of 16 this is the
  // division by the sector size; on other sides (and below 16 texels, where a sector is less
  // than a texel) it still reaches every sector a texel of the chunk lies in.
  const int64_t w = width, h = height;
  const int64_t d = p_image.chunkSize;
  for (const SparseImage::Chunk& chunk : p_image.chunks) {
    const int64_t x = chunk.x, y = chunk.y;
    const int64_t c0 = coverageFloorDiv(16 * x, w), c1 = coverageFloorDiv(16 * (x + d) - 1, w);
    const int64_t rA = 15 - coverageFloorDiv(16 * y, h), rB = 15 - coverageFloorDiv(16 * (y + d) - 1, h);
    const int64_t cols = c1 - c0 + 1;
    const uint32_t id = chunk.hash;
    for (int64_t c = std::max<int64_t>(c0, 0); c <= std::min<int64_t>(c1, 15); ++c) {
      for (int64_t r = std::max<int64_t>(rB, 0); r <= std::min<int64_t>(rA, 15); ++r) {
        const int64_t k = r - rB;
        const int index = int(16 * r + c);
        r_coverage.sectors[index] = 1;
        uint32_t key = uint32_t(r_sectorKeys[index]);
        if (key == 0) key = 5381u;
        key = (key * 33u + id) * 33u + uint32_t(cols * (k + 1 - (rA - rB))) + uint32_t(c - c0);
        r_sectorKeys[index] = int32_t(key);
      }
    }
  }
  r_coverage.sparse = true;
  r_coverage.updateFromMap();
}

}  // namespace orvo
