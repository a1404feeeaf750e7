// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Tables of the published BC6H and BC7 formats shared by both encoders.
//
// Two-subset partitions are stored as 16-bit masks: bit i set means pixel i (row by row, pixel 0
// at the top left of the block) belongs to subset 1. BC6H uses the first 32 of the 64 BC7
// partitions with the same anchors.
#pragma once

#include <cstdint>

namespace orvo {

extern const uint16_t g_bcPartitionMasks2[64];
// The pixel of subset 1 whose index is stored with one bit less (subset 0's is pixel 0).
extern const uint8_t g_bcAnchorSecondSubset[64];
// Interpolation weights out of 64 for 3-bit and 4-bit indices.
extern const uint32_t g_bcWeights3[8];
extern const uint32_t g_bcWeights4[16];

// Subset (0 or 1) of pixel p_pixel in two-subset partition p_partition.
inline uint32_t bcPartitionSubset(uint32_t p_partition, uint32_t p_pixel) {
  return (g_bcPartitionMasks2[p_partition] >> p_pixel) & 1u;
}

}  // namespace orvo
