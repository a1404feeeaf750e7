// The levels adjustment on the device, with its floor in the same run:
//   BM_LevelsPass  the levels effect's render of one 4096 x 4096 Albedo channel (a non-identity
//                  table on the master record) from a textured input into a new buffer
//   BM_CopyFloor   one plain full-target copy draw of the same size and format through the
//                  layer renderer (compositeTexture of the input into a target)
// Each in two buffer formats (the argument): 16, the layer buffers the compositor renders an
// 8-bit sRGB Albedo map in (16 bits per component holding the sRGB encoding), and 8, a buffer of
// 8-bit components decoded and encoded by the texture unit.
//   BM_LevelsOverFloor  both in turn within each iteration, so that a machine whose load drifts
//                  sees them under the same load: the time is the levels pass's, `floor_ms` the
//                  copy's and `ratio` the two sums' quotient
// Goal: the levels pass at most 1.5 x the floor of the same format.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "common/benchgpu.h"
#include "cpr/render.h"
#include "effects/effectlevels.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/projectchannels.h"
#include "resource/resource.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr int kChannel = 2;  // Albedo

// One buffer format: its renderer, a filled source and a copy target.
struct FormatSet {
  orvo::LayerRenderer renderer;
  orvo::SmartReference<orvo::BufferPool::Buffer> source, target;
  bool ready = false;

  void make(const orvo::ProjectMapOptions& p_map, int p_bits) {
    renderer.setSize(kSide, kSide);
    // As the compositor sets its renderer up from the project's storage formats.
    if (p_bits == 16) renderer.channelFormatOverrides[kChannel] = orvo::channelBufferFormat(p_map.formats[kChannel], 1);
    const orvo::ChannelFormat format = renderer.channelFormat(kChannel);
    source = renderer.acquireBuffer(format);
    target = renderer.acquireBuffer(format);
    const float grey[4] = {0.4f, 0.5f, 0.6f, 1.0f};
    if (source) renderer.fillBuffer(*source, grey);
    ready = source && source->hasGpuTexture() && target && target->hasGpuTexture() &&
            int(format.bitsPerChannel) == p_bits;
  }
  void release() {
    source = target = nullptr;
    renderer.releaseBuffers();
  }
};

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  orvo::SmartReference<orvo::LayerProject> project;
  orvo::EffectLevels* levels = nullptr;
  FormatSet sixteen, eight;

  Setup() {
    if (!gpu.up) return;
    project = new orvo::LayerProject();
    orvo::ProjectMapOptions map = project->mapOptions;
    map.projectWidth = map.projectHeight = kSide;
    project->setMapOptions(map);
    orvo::SmartReference<orvo::Layer> layer(new orvo::Layer());
    levels = new orvo::EffectLevels();
    levels->levels[kChannel][0] = {0.2f, 2.0f, orvo::EffectLevels::handleFromGamma(2.0f), 0.8f, 0.1f, 0.9f};
    levels->buildLUT(kChannel);
    layer->setContentEffect(orvo::SmartReference<orvo::Effect>(levels));
    project->root->insertChild(layer, nullptr);
    project->cancelUpdates();
    sixteen.make(map, 16);
    eight.make(map, 8);
  }
  ~Setup() {
    sixteen.release();
    eight.release();
    project = nullptr;
    orvo::releaseLayerPassResources();
  }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

// The set of the benchmark's format argument; null (the run skipped) without a device.
FormatSet* formatSet(benchmark::State& r_state) {
  Setup& s = setup();
  FormatSet& set = r_state.range(0) == 16 ? s.sixteen : s.eight;
  if (!s.gpu.up || !set.ready) {
    r_state.SkipWithError("no GPU device");
    return nullptr;
  }
  return &set;
}

// One input per render: the pass gives its input back to the pool, so a pooled copy of the
// source is drawn first (untimed work is kept out by timing only the pass).
void BM_LevelsPass(benchmark::State& r_state) {
  FormatSet* f = formatSet(r_state);
  if (!f) return;
  FormatSet& s = *f;
  orvo::EffectLevels* levels = setup().levels;
  const orvo::ChannelFormat format = s.source->description.format;
  orvo::LayerBlendStage stage;
  auto inputCopy = [&]() {
    orvo::SmartReference<orvo::BufferPool::Buffer> input = s.renderer.acquireBuffer(format);
    s.renderer.compositeTexture(*input, s.source->gpuTexture(), orvo::LayerRenderPass(kChannel, format));
    return input;
  };
  {  // untimed: the shader, the table and the first render's histogram
    orvo::SmartReference<orvo::BufferPool::Buffer> out = levels->render(s.renderer, inputCopy(), kChannel, stage);
    if (!out) {
      r_state.SkipWithError("the levels pass did not draw");
      return;
    }
    s.renderer.recycleBuffer(out);
    cpr::Render::finish();
  }
  for (auto _ : r_state) {
    r_state.PauseTiming();
    orvo::SmartReference<orvo::BufferPool::Buffer> input = inputCopy();
    cpr::Render::finish();
    r_state.ResumeTiming();
    orvo::SmartReference<orvo::BufferPool::Buffer> out = levels->render(s.renderer, input, kChannel, stage);
    cpr::Render::finish();
    if (out) s.renderer.recycleBuffer(out);
  }
  r_state.counters["side"] = kSide;
  r_state.counters["bits"] = double(s.source->description.format.bitsPerChannel);
}
BENCHMARK(BM_LevelsPass)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CopyFloor(benchmark::State& r_state) {
  FormatSet* f = formatSet(r_state);
  if (!f) return;
  FormatSet& s = *f;
  const orvo::ChannelFormat format = s.target->description.format;
  s.renderer.compositeTexture(*s.target, s.source->gpuTexture(), orvo::LayerRenderPass(kChannel, format));
  cpr::Render::finish();
  for (auto _ : r_state) {
    if (!s.renderer.compositeTexture(*s.target, s.source->gpuTexture(), orvo::LayerRenderPass(kChannel, format))) {
      r_state.SkipWithError("the floor did not draw");
      break;
    }
    cpr::Render::finish();
  }
  r_state.counters["side"] = kSide;
  r_state.counters["bits"] = double(s.target->description.format.bitsPerChannel);
}
BENCHMARK(BM_CopyFloor)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LevelsOverFloor(benchmark::State& r_state) {
  FormatSet* f = formatSet(r_state);
  if (!f) return;
  FormatSet& s = *f;
  orvo::EffectLevels* levels = setup().levels;
  const orvo::ChannelFormat format = s.source->description.format;
  const orvo::LayerRenderPass copy(kChannel, format);
  orvo::LayerBlendStage stage;
  using Clock = std::chrono::steady_clock;
  double passSeconds = 0.0, floorSeconds = 0.0;
  for (auto _ : r_state) {
    orvo::SmartReference<orvo::BufferPool::Buffer> input = s.renderer.acquireBuffer(format);
    s.renderer.compositeTexture(*input, s.source->gpuTexture(), copy);
    cpr::Render::finish();
    const Clock::time_point start = Clock::now();
    orvo::SmartReference<orvo::BufferPool::Buffer> out = levels->render(s.renderer, input, kChannel, stage);
    cpr::Render::finish();
    const Clock::time_point passed = Clock::now();
    if (!out) {
      r_state.SkipWithError("the levels pass did not draw");
      break;
    }
    s.renderer.recycleBuffer(out);
    const Clock::time_point copyStart = Clock::now();
    s.renderer.compositeTexture(*s.target, s.source->gpuTexture(), copy);
    cpr::Render::finish();
    const double pass = std::chrono::duration<double>(passed - start).count();
    const double floor = std::chrono::duration<double>(Clock::now() - copyStart).count();
    passSeconds += pass;
    floorSeconds += floor;
    r_state.SetIterationTime(pass);
  }
  if (floorSeconds > 0.0) {
    r_state.counters["floor_ms"] = floorSeconds * 1000.0 / double(r_state.iterations());
    r_state.counters["ratio"] = passSeconds / floorSeconds;
  }
  r_state.counters["bits"] = double(format.bitsPerChannel);
}
BENCHMARK(BM_LevelsOverFloor)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

}  // namespace

BENCHMARK_MAIN();
