// The Perlin noise effect on the device, with its floor in the same run:
//   BM_PerlinEightPasses  one Perlin layer of 8 noise passes rendered over a backing on one
//                         2048 x 2048 channel, the math cache off (every pass drawn)
//   BM_PlainFillFloor     8 solid-colour passes of 2048 x 2048 in the same format through the
//                         layer renderer, each blended over a backing, into one target
// The goal is at most 3 x the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "common/benchgpu.h"
#include "cpr/render.h"
#include "effects/effectnoise.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/fullcompositor.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int kPasses = 8;
constexpr int kChannel = 5;  // Roughness

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  orvo::SmartReference<orvo::LayerProject> project;
  orvo::SmartReference<orvo::FullCompositor> compositor;
  orvo::SmartReference<orvo::BufferPool::Buffer> target, backing;
  orvo::EffectNoise* noise = nullptr;
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    // Every pass drawn: no math cache.
    orvo::LayerRenderSwitches::set(5, false);
    project = new orvo::LayerProject();
    project->enableChannel(kChannel);
    orvo::ProjectMapOptions map = project->mapOptions;
    map.projectWidth = map.projectHeight = kSide;
    map.viewportUndersample = 1;
    project->setMapOptions(map);
    project->finalizeChannelList();
    project->ensureGpuChannelBuffers();
    orvo::SmartReference<orvo::Layer> layer(new orvo::Layer());
    noise = new orvo::EffectNoise();
    noise->noisePasses = std::getenv("KV_BENCH_PASSES") ? uint32_t(std::atoi(std::getenv("KV_BENCH_PASSES"))) : kPasses;
    layer->setContentEffect(orvo::SmartReference<orvo::Effect>(noise));
    project->root->insertChild(layer, nullptr);
    project->cancelUpdates();
    compositor = new orvo::FullCompositor(project.get());
    compositor->resize(kSide, kSide);
    compositor->syncChannelFormats();
    target = compositor->renderer.acquireBuffer(compositor->renderer.channelFormat(kChannel));
    backing = compositor->renderer.acquireBuffer(compositor->renderer.channelFormat(kChannel));
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    if (backing) compositor->renderer.fillBuffer(*backing, grey);
    ready = target && target->hasGpuTexture() && backing && backing->hasGpuTexture();
  }
  ~Setup() {
    target = backing = nullptr;
    compositor = nullptr;
    project = nullptr;
    orvo::releaseLayerPassResources();
  }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

void BM_PerlinEightPasses(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  orvo::LayerRenderer& renderer = s.compositor->renderer;
  orvo::LayerBlendStage stage;
  stage.setBlendMode(0);
  stage.setBacking(s.backing.get(), 0);
  {  // untimed: shaders are made on first use
    orvo::SmartReference<orvo::BufferPool::Buffer> out = s.noise->render(renderer, nullptr, kChannel, stage);
    if (!out) r_state.SkipWithError("the effect drew nothing");
    if (out) renderer.recycleBuffer(out);
    cpr::Render::finish();
  }
  for (auto _ : r_state) {
    orvo::SmartReference<orvo::BufferPool::Buffer> out = s.noise->render(renderer, nullptr, kChannel, stage);
    if (out) renderer.recycleBuffer(out);
    cpr::Render::finish();
  }
  r_state.counters["passes"] = kPasses;
}
BENCHMARK(BM_PerlinEightPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainFillFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  orvo::LayerRenderer& renderer = s.compositor->renderer;
  const orvo::ChannelFormat format = s.target->description.format;
  const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  renderer.fillPassColor(*s.target, color, orvo::LayerRenderPass(kChannel, format));  // untimed: first use
  cpr::Render::finish();
  for (auto _ : r_state) {
    for (int i = 0; i < kPasses; ++i) {
      orvo::LayerRenderPass pass(kChannel, format);
      pass.blendStage.setBlendMode(0);
      pass.blendStage.setBacking(s.backing.get(), 0);
      if (!renderer.fillPassColor(*s.target, color, pass)) {
        r_state.SkipWithError("the floor did not draw");
        break;
      }
    }
    cpr::Render::finish();
  }
  r_state.counters["passes"] = kPasses;
}
BENCHMARK(BM_PlainFillFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
