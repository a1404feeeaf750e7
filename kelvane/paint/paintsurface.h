// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintSurface: the CPU side of one paint channel: its sparse image (what is saved and survives
// undo), the coverage and sector keys derived from that image, and the revision of the effect's
// channel at which the image was last made equal to the GPU content.
#pragma once

#include <cstdint>

#include "layers/sparsedata.h"
#include "layers/sparseimage.h"

namespace orvo {

struct PaintSurface {
  uint64_t syncedRevision = 0;
  SparseImage image;                       // empty (width 0) initially
  SparseData_t<16, 16> coverage;           // full initially
  int32_t sectorKeys[256] = {};            // 0: empty sector
};

}  // namespace orvo
