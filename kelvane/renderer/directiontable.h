// The bake direction table: 4096 unit vectors in the upper hemisphere around +Y, spread by
// best-candidate sampling from two fixed random streams, so every run computes the same table.
#pragma once

#include <array>

namespace orvo {

constexpr unsigned kBakeDirectionCount = 4096;

// x, y, z, 0 per direction; entry 0 is (0, 1, 0); none is nearer the horizon than y = 0.05.
// Computed on first use (main thread) and kept for the rest of the run.
const std::array<float, kBakeDirectionCount * 4>& bakeDirectionTable();

}  // namespace orvo
