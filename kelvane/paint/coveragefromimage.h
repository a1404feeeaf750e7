// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The coverage of a channel and its per-sector content keys, rebuilt from the chunks of its
// sparse image.
//
// Every stored chunk marks the 16 x 16 sectors it touches (sector rows count upward: pixel row
// y falls in sector row 15 - floor(y / (H >> 4))). A sector's key starts at 5381 and takes in,
// for every covering chunk in stored order, the chunk's content hash and the chunk's place
// relative to the sector (wrapping signed 32-bit arithmetic), so two sectors covered by chunks
// of equal content at the same places get equal keys. 0 is kept for empty sectors.
#pragma once

#include <cstdint>

#include "layers/sparsedata.h"

namespace orvo {

class SparseImage;

constexpr int kSectorCount = 256;

// Clears the map and the keys; for an image with a width, marks the covered sectors, derives
// their keys and recomputes the summary (the record ends sparse, full or empty). An image
// without a width leaves the other fields of the record as they were. Chunks outside the
// grid contribute only to the sectors they reach inside it.
void updateCoverageFromImage(const SparseImage& p_image, SparseData_t<16, 16>& r_coverage,
                             int32_t r_sectorKeys[kSectorCount]);

}  // namespace orvo
