// Runs a function over [0, count) in disjoint vertex ranges: on the calling thread for small
// meshes, else on the kept range workers and the calling thread, one range per thread that can
// take one (a range may walk the whole mesh, so there are no more ranges than threads). Each range must
// write only its own vertices' data, so the ranges need no locking.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/rangeworkers.h"

namespace orvo {

template <class Run>
void forVertexChunks(uint32_t p_count, const Run& p_run) {
  constexpr uint32_t kChunk = 1u << 16;
  const uint32_t chunks = (p_count + kChunk - 1) / kChunk;
  const uint32_t workers = chunks <= 1 ? chunks : std::min(rangeWorkerCount() + 1, chunks);
  if (workers <= 1) {
    p_run(0u, p_count);
    return;
  }
  forEachRange(p_count, (p_count + workers - 1) / workers, p_run);
}

}  // namespace orvo
