// The levels adjustment on the device, with its floor in the same run:
//   BM_LevelsPass  the levels effect's render of one 4096 x 4096 Albedo channel (a non-identity
//                  table on the master record) from a textured input into a new buffer
//   BM_CopyFloor   one plain full-target copy draw of the same size and format through the
//                  layer renderer (compositeTexture of the input into a target)
// Goal: the levels pass at most 1.5 x the floor.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/benchgpu.h"
#include "cpr/render.h"
#include "effects/effectlevels.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/resource.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr int kChannel = 2;  // Albedo

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  orvo::SmartReference<orvo::LayerProject> project;
  orvo::EffectLevels* levels = nullptr;
  orvo::LayerRenderer renderer;
  orvo::SmartReference<orvo::BufferPool::Buffer> source, target;
  bool ready = false;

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
    renderer.setSize(kSide, kSide);
    const orvo::ChannelFormat format = renderer.channelFormat(kChannel);
    source = renderer.acquireBuffer(format);
    target = renderer.acquireBuffer(format);
    const float grey[4] = {0.4f, 0.5f, 0.6f, 1.0f};
    if (source) renderer.fillBuffer(*source, grey);
    ready = source && source->hasGpuTexture() && target && target->hasGpuTexture();
  }
  ~Setup() {
    source = target = nullptr;
    renderer.releaseBuffers();
    project = nullptr;
    orvo::releaseLayerPassResources();
  }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

// One input per render: the pass gives its input back to the pool, so a pooled copy of the
// source is drawn first (untimed work is kept out by timing only the pass).
void BM_LevelsPass(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  const orvo::ChannelFormat format = s.source->description.format;
  orvo::LayerBlendStage stage;
  auto inputCopy = [&]() {
    orvo::SmartReference<orvo::BufferPool::Buffer> input = s.renderer.acquireBuffer(format);
    s.renderer.compositeTexture(*input, s.source->gpuTexture(), orvo::LayerRenderPass(kChannel, format));
    return input;
  };
  {  // untimed: the shader, the table and the first render's histogram
    orvo::SmartReference<orvo::BufferPool::Buffer> out = s.levels->render(s.renderer, inputCopy(), kChannel, stage);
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
    orvo::SmartReference<orvo::BufferPool::Buffer> out = s.levels->render(s.renderer, input, kChannel, stage);
    cpr::Render::finish();
    if (out) s.renderer.recycleBuffer(out);
  }
  r_state.counters["side"] = kSide;
}
BENCHMARK(BM_LevelsPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CopyFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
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
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
