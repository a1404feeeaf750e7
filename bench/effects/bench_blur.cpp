// The blur adjustment on the device, with its floor in the same run:
//   BM_BlurPlain   the blur's render of one 2048 x 2048 Albedo channel at the default radius on
//                  the plain path (no paint geometry) from a textured input into a new buffer:
//                  three passes, two at 1024 x 1024 and the last at 2048 x 2048
//   BM_BlurFloor   the same number of plain full-target copy draws of the same sizes and format
//                  through the layer renderer (compositeTexture of the input)
// Goal: the blur at most 2 x the floor.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/benchgpu.h"
#include "cpr/render.h"
#include "effects/blurscattertables.h"
#include "effects/effectblur.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/resource.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int kChannel = 2;  // Albedo

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  orvo::SmartReference<orvo::LayerProject> project;
  orvo::EffectBlur* blur = nullptr;
  orvo::LayerRenderer renderer;
  orvo::SmartReference<orvo::BufferPool::Buffer> source, target, half[2];
  orvo::BlurScatterParameters params;
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    project = new orvo::LayerProject();
    orvo::ProjectMapOptions map = project->mapOptions;
    map.projectWidth = map.projectHeight = kSide;
    project->setMapOptions(map);
    orvo::SmartReference<orvo::Layer> layer(new orvo::Layer());
    blur = new orvo::EffectBlur();
    layer->setContentEffect(orvo::SmartReference<orvo::Effect>(blur));
    project->root->insertChild(layer, nullptr);
    project->cancelUpdates();
    renderer.setSize(kSide, kSide);
    params = orvo::blurScatterParameters(blur->size, kSide, kSide, kSide, false);
    const orvo::ChannelFormat format = renderer.channelFormat(kChannel);
    source = renderer.acquireBuffer(format);
    target = renderer.acquireBuffer(format);
    for (auto& buffer : half) buffer = renderer.acquireSizedBuffer(format, params.workSize[0], params.workSize[1]);
    const float grey[4] = {0.4f, 0.5f, 0.6f, 1.0f};
    if (source) renderer.fillBuffer(*source, grey);
    ready = source && source->hasGpuTexture() && target && target->hasGpuTexture() && half[0] && half[1];
  }
  ~Setup() {
    source = target = half[0] = half[1] = nullptr;
    renderer.releaseBuffers();
    project = nullptr;
    orvo::releaseLayerPassResources();
  }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

// One input per render: the blur gives its input back to the pool, so a pooled copy of the
// source is drawn first, outside the timing.
void BM_BlurPlain(benchmark::State& r_state) {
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
  {  // untimed: the shaders' first use
    orvo::SmartReference<orvo::BufferPool::Buffer> out = s.blur->render(s.renderer, inputCopy(), kChannel, stage);
    if (!out || !out->hasGpuTexture()) {
      r_state.SkipWithError("the blur did not draw");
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
    orvo::SmartReference<orvo::BufferPool::Buffer> out = s.blur->render(s.renderer, input, kChannel, stage);
    cpr::Render::finish();
    if (out) s.renderer.recycleBuffer(out);
  }
  r_state.counters["side"] = kSide;
  r_state.counters["passes"] = s.params.passes;
}
BENCHMARK(BM_BlurPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_BlurFloor(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  const orvo::ChannelFormat format = s.target->description.format;
  auto drawAll = [&]() {
    for (int32_t i = 0; i < s.params.passes; ++i) {
      orvo::BufferPool::Buffer& target = i == s.params.passes - 1 ? *s.target : *s.half[i % 2];
      if (!s.renderer.compositeTexture(target, s.source->gpuTexture(), orvo::LayerRenderPass(kChannel, format)))
        return false;
    }
    return true;
  };
  drawAll();
  cpr::Render::finish();
  for (auto _ : r_state) {
    if (!drawAll()) {
      r_state.SkipWithError("the floor did not draw");
      break;
    }
    cpr::Render::finish();
  }
  r_state.counters["side"] = kSide;
  r_state.counters["passes"] = s.params.passes;
}
BENCHMARK(BM_BlurFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
