// The turbulence effect composited on the device, with its floor in the same run:
//   BM_CachedTurbulenceStack 8 turbulence layers (each its own seed) over one 2048 x 2048
//                            channel, re-composited by the standard compositor with every
//                            field already in its math cache
//   BM_ConstantFillStack     the same stack of 8 constant fills: the compositor's own cost
//   BM_PlainFillFloor        8 solid-colour passes of 2048 x 2048 in the compositing format
//                            through the layer renderer, each blended over a backing
//   BM_UncachedTurbulenceField one field of 3 noise passes drawn into a fresh math cache
// KV_BENCH_SWITCH_OFF=I runs with layer render switch I off (13: the raster path instead of
// drawing in place).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "common/benchcomposite.h"
#include "common/benchgpu.h"
#include "common/benchlayerstack.h"
#include "cpr/render.h"
#include "effects/effectturbulence.h"
#include "layers/constanteffectstandin.h"
#include "layers/fullcompositor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int kLayers = 8;
constexpr int kChannel = 5;  // Roughness

struct Setup : BenchLayerStack {
  orvo::SmartReference<orvo::BufferPool::Buffer> target, backing;
  bool ready = false;

  // p_turbulence: the turbulence layers; else constant fills (the stack's cost without the
  // effect's own pass).
  explicit Setup(bool p_turbulence) {
    if (const char* off = std::getenv("KV_BENCH_SWITCH_OFF")) orvo::LayerRenderSwitches::set(uint32_t(std::atoi(off)), false);
    if (!gpu.up) return;
    makeProject(kSide, kChannel);
    for (int i = 0; i < kLayers; ++i) {
      if (p_turbulence) {
        auto* effect = new orvo::EffectTurbulence();
        effect->projector.surfaceMode = orvo::PROJECTOR_UV;
        effect->seed = i;
        addLayer(effect);
      } else {
        auto* effect = new orvo::ConstantEffectStandIn(orvo::effectTag("FILL"));
        effect->setColor(kChannel, float(i % 5) / 5.0f, 0.0f, 0.0f, 0.75f);
        addLayer(effect);
      }
    }
    makeCompositor(kSide);
    target = compositor->renderer.acquireBuffer(compositor->renderer.channelFormat(kChannel));
    backing = compositor->renderer.acquireBuffer(compositor->renderer.channelFormat(kChannel));
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    if (backing) compositor->renderer.fillBuffer(*backing, grey);
    ready = hasChannelMap(kChannel) && target && target->hasGpuTexture() && backing && backing->hasGpuTexture();
  }
  ~Setup() { target = backing = nullptr; }
};

Setup& setup() {
  static Setup s_setup(true);
  return s_setup;
}

Setup& fillSetup() {
  static Setup s_setup(false);
  return s_setup;
}

void BM_ConstantFillStack(benchmark::State& r_state) {
  Setup& s = fillSetup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  timeChannelComposites(r_state, *s.compositor, kChannel);
  r_state.counters["layers"] = kLayers;
}
BENCHMARK(BM_ConstantFillStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CachedTurbulenceStack(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  // The untimed first composite fills every layer's math cache; the timed ones only read them.
  timeChannelComposites(r_state, *s.compositor, kChannel);
  int renders = 0;
  for (const auto& layer : s.project->root->children)
    renders += static_cast<orvo::EffectTurbulence*>(layer->contentEffect.get())->cacheRenders;
  r_state.counters["layers"] = kLayers;
  r_state.counters["field_renders"] = renders;
}
BENCHMARK(BM_CachedTurbulenceStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainFillFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  timePlainFillFloor(r_state, s.compositor->renderer, *s.target, s.backing.get(), kChannel, kLayers);
  r_state.counters["layers"] = kLayers;
}
BENCHMARK(BM_PlainFillFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UncachedTurbulenceField(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  orvo::LayerRenderer& renderer = s.compositor->renderer;
  auto* effect = static_cast<orvo::EffectTurbulence*>(s.project->root->children[0]->contentEffect.get());
  for (auto _ : r_state) {
    effect->releaseCaches();
    if (!effect->acquireMathCache(renderer)) {
      r_state.SkipWithError("the field did not draw");
      break;
    }
    cpr::Render::finish();
  }
}
BENCHMARK(BM_UncachedTurbulenceField)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
