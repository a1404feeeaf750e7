// The compositor's 16 process-wide byte switches. No user setting writes them; tests and tools
// may. The layer model reads entry 1 (keep mask results as sparse tiles; also gates the
// sparsify walk), 2 (upload per-tile means of mask coverage), 3 (block-compress mask results),
// 6 and 13 (16-bit buffers for 8-bit sRGB colour layers), 7 (16-bit layer buffers throughout),
// 8 (sparse-mask heuristics), 11 (fill uncovered texels with the average colour), 12 (do not
// sparsify a mask covering more than half the tiles) and 15 (mip chains on channel buffers).
#pragma once

#include <cstdint>

namespace orvo {

constexpr int kCompositorTuningCount = 16;

// The switches, entries 0 to 15; defaults on, on, on, on, off, on, off, off, off, off, off, on,
// on, on, on, on.
uint8_t* compositorTuning();
// Puts every switch back to its default.
void resetCompositorTuning();

}  // namespace orvo
