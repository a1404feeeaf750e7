// Runs a function over [0, count) in disjoint vertex ranges: on the calling thread for small
// meshes, else spread over the machine's cores. Each range must write only its own vertices'
// data, so the ranges need no locking.
#pragma once

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace orvo {

template <class Run>
void forVertexChunks(uint32_t p_count, const Run& p_run) {
  constexpr uint32_t kChunk = 1u << 16;
  const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t workers = std::min(cores, (p_count + kChunk - 1) / kChunk);
  if (workers <= 1) {
    p_run(0u, p_count);
    return;
  }
  const uint32_t step = (p_count + workers - 1) / workers;
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (uint32_t w = 1; w < workers; ++w) {
    const uint32_t first = std::min(p_count, w * step), end = std::min(p_count, first + step);
    try {
      threads.emplace_back([&p_run, first, end] { p_run(first, end); });
    } catch (const std::system_error&) {
      p_run(first, end);  // no thread to be had: this range on the calling thread
    }
  }
  p_run(0u, std::min(p_count, step));
  for (std::thread& thread : threads) thread.join();
}

}  // namespace orvo
