// One vertex of the full subdivision mesh as the adaptive mesh's grids see it.
#pragma once

#include <cstdint>

namespace orvo {

struct AdaptiveVertex {
  float* position = nullptr;   // its three floats in the full mesh's position stream
  uint32_t vertexIndex = 0;    // index in the full mesh
  uint32_t fusedIndex = 0;     // the first full-mesh vertex at the same position vertex
  uint32_t reducedIndex = 0;   // index in the displayed, reduced mesh
  uint8_t used = 0;            // the index lists use it, or a smoothing pass computed it
};

}  // namespace orvo
