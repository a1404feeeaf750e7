// A texture project's recomposite on the device, with its floor in the same run:
//   BM_RecompositeConstantStack 32 constant layers (Multiply at 0.5) over a fill on one 2048 x 2048
//                               channel, evaluated by the standard compositor into the channel
//                               map (the whole road: evaluation, pooled buffers, the final copy)
//   BM_PlainBlendFloor          32 draws of 2048 x 2048 in the compositing format into one target
//                               with the fixed-function alpha blend, the same vertex work and a
//                               fetch-and-store fragment stage
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "common/benchcomposite.h"
#include "common/benchgpu.h"
#include "common/benchlayerstack.h"
#include "core/log.h"
#include "cpr/blendstate.h"
#include "cpr/render.h"
#include "layers/constanteffectstandin.h"
#include "layers/fullcompositor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int kLayers = 32;
constexpr int kChannel = 2;  // Albedo: 16-bit compositing buffers into an 8-bit sRGB map

struct Setup : BenchLayerStack {
  orvo::SmartReference<orvo::BufferPool::Buffer> source, target;
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    makeProject(kSide, kChannel);
    for (int i = 0; i <= kLayers; ++i) {
      orvo::SmartReference<orvo::Layer> layer(new orvo::Layer());
      auto* effect = new orvo::ConstantEffectStandIn(orvo::effectTag("FILL"));
      effect->setColor(kChannel, float(i % 7) / 7.0f, 0.5f, 1.0f - float(i % 5) / 5.0f, 1.0f);
      layer->setContentEffect(orvo::SmartReference<orvo::Effect>(effect));
      if (i > 0) {
        layer->blendMode[kChannel] = 5;
        layer->channelOpacity[kChannel] = 0.5f;
      }
      project->root->insertChild(layer, nullptr);
    }
    makeCompositor(kSide);
    const orvo::ChannelFormat format = compositor->renderer.channelFormat(kChannel);
    source = compositor->renderer.acquireBuffer(format);
    target = compositor->renderer.acquireBuffer(format);
    const float c[4] = {0.4f, 0.5f, 0.6f, 0.75f};
    if (source) compositor->renderer.fillBuffer(*source, c);
    ready = hasChannelMap(kChannel) && source && source->hasGpuTexture() && target && target->hasGpuTexture();
  }
  ~Setup() { source = target = nullptr; }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

void BM_RecompositeConstantStack(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  timeChannelComposites(r_state, *s.compositor, kChannel);
  r_state.counters["layers"] = kLayers;
}
BENCHMARK(BM_RecompositeConstantStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainBlendFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  cpr::BlendStateDesc desc;
  desc.blendEnable = 1;
  desc.srcColor = cpr::BLEND_SRC_ALPHA;
  desc.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  desc.srcAlpha = cpr::BLEND_ONE;
  desc.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  cpr::BlendState blend;
  blend.create(desc);
  const orvo::ChannelFormat format = s.target->description.format;
  orvo::LayerRenderer& renderer = s.compositor->renderer;
  for (int i = 0; i < 2; ++i) {  // untimed: the pipeline with this blend state is made on first use
    cpr::Render::pushBlendState(&blend);
    renderer.compositeTexture(*s.target, s.source->gpuTexture(), orvo::LayerRenderPass(kChannel, format));
    cpr::Render::popBlendState();
    cpr::Render::finish();
  }
  for (auto _ : r_state) {
    cpr::Render::pushBlendState(&blend);
    for (int i = 0; i < kLayers; ++i) {
      orvo::LayerRenderPass pass(kChannel, format);
      if (!renderer.compositeTexture(*s.target, s.source->gpuTexture(), pass)) {
        r_state.SkipWithError("the floor did not draw");
        break;
      }
    }
    cpr::Render::popBlendState();
    cpr::Render::finish();
  }
  r_state.counters["layers"] = kLayers;
}
BENCHMARK(BM_PlainBlendFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
