// Times full composites of one channel through a compositor: one untimed composite first
// (shaders and pipelines are made on first use), then one per iteration, each drained.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "cpr/render.h"
#include "layers/compositor.h"

inline void timeChannelComposites(benchmark::State& r_state, orvo::Compositor& r_compositor, int p_channel) {
  const uint32_t mask = 1u << p_channel;
  r_compositor.markChannels(mask, true);
  r_compositor.composite(nullptr);
  cpr::Render::finish();
  for (auto _ : r_state) {
    r_compositor.markChannels(mask, true);
    if (r_compositor.composite(nullptr) != mask) {
      r_state.SkipWithError("the channel did not composite");
      return;
    }
    cpr::Render::finish();
  }
}
