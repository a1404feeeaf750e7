// The checkered effect composited on the device, with its floor in the same run:
//   BM_CheckeredStack  16 checkered layers (each its own tile count and colours) over one
//                      2048 x 2048 channel, evaluated by the standard compositor into the
//                      channel map
//   BM_ConstantFillStack the same stack of 16 constant fills: the compositor's own cost
//   BM_CheckeredPasses the 16 effects' own renders over a backing, without the compositor
//   BM_PlainFillFloor  16 solid-colour passes of 2048 x 2048 in the compositing format through
//                      the layer renderer, each blended over a backing, into one target
// KV_BENCH_SWITCH_OFF=I runs with layer render switch I off (13: the raster path instead of
// drawing in place).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "common/benchcomposite.h"
#include "common/benchgpu.h"
#include "common/benchlayerstack.h"
#include "core/log.h"
#include "cpr/render.h"
#include "effects/effectcheckered.h"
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
constexpr int kLayers = 16;
constexpr int kChannel = 5;  // Roughness

struct Setup : BenchLayerStack {
  orvo::SmartReference<orvo::BufferPool::Buffer> target, backing;
  bool ready = false;

  // p_checkered: the checkered layers; else constant fills of the same colours (the stack's cost
  // without the effect's own pass).
  explicit Setup(bool p_checkered) {
    if (const char* off = std::getenv("KV_BENCH_SWITCH_OFF")) orvo::LayerRenderSwitches::set(uint32_t(std::atoi(off)), false);
    if (!gpu.up) return;
    makeProject(kSide, kChannel);
    for (int i = 0; i < kLayers; ++i) {
      if (p_checkered) {
        auto* effect = new orvo::EffectCheckered();
        effect->tileCount = 4 + 8 * i;
        effect->colorsA[kChannel] = {float(i % 5) / 5.0f, 0.0f, 0.0f, 1.0f};
        effect->colorsB[kChannel] = {1.0f - float(i % 3) / 3.0f, 0.0f, 0.0f, 0.5f};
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

void runStack(benchmark::State& r_state, Setup& s) {
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  timeChannelComposites(r_state, *s.compositor, kChannel);
  r_state.counters["layers"] = kLayers;
}
void BM_CheckeredStack(benchmark::State& r_state) { runStack(r_state, setup()); }
void BM_ConstantFillStack(benchmark::State& r_state) { runStack(r_state, fillSetup()); }
BENCHMARK(BM_ConstantFillStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CheckeredStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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

// The effects' own passes without the compositor: each layer's render over the backing.
void BM_CheckeredPasses(benchmark::State& r_state) {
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
    orvo::SmartReference<orvo::BufferPool::Buffer> out =
        s.project->root->children[0]->contentEffect->render(renderer, nullptr, kChannel, stage);
    if (out) renderer.recycleBuffer(out);
    cpr::Render::finish();
  }
  for (auto _ : r_state) {
    for (int i = 0; i < kLayers; ++i) {
      orvo::SmartReference<orvo::BufferPool::Buffer> out =
          s.project->root->children[size_t(i)]->contentEffect->render(renderer, nullptr, kChannel, stage);
      if (out) renderer.recycleBuffer(out);
    }
    cpr::Render::finish();
  }
  r_state.counters["layers"] = kLayers;
}
BENCHMARK(BM_CheckeredPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
