// Layer compositing on the device, with its floor in the same run:
//   BM_BlendPassStack/M/C 16 layers of 2048 x 2048 RGBA16 composited one over the other through
//                         the layer blend pass (blend mode M, opacity 0.6, a mask), ping-pong
//                         between two channel buffers as layer-stack evaluation does; C 1 runs
//                         the pass as a compute shader
//   BM_FixedFunctionFloor 16 draws of the same layers into one target with the fixed-function
//                         alpha blend (source alpha, one minus source alpha) and the same
//                         vertex and fragment work minus the blend stage
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/benchgpu.h"
#include "core/log.h"
#include "cpr/blendstate.h"
#include "cpr/render.h"
#include "layers/layerrenderer.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int kLayers = 16;

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  std::unique_ptr<orvo::LayerRenderer> renderer;
  std::vector<orvo::SmartReference<orvo::BufferPool::Buffer>> layers;
  orvo::SmartReference<orvo::BufferPool::Buffer> mask, targets[2];
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    renderer = std::make_unique<orvo::LayerRenderer>();
    renderer->setSize(kSide, kSide);
    const orvo::ChannelFormat format(cpr::RGBA16, false);
    for (int i = 0; i < kLayers; ++i) {
      layers.push_back(renderer->acquireBuffer(format));
      const float c[4] = {float(i) / kLayers, 0.5f, 1.0f - float(i) / kLayers, 0.75f};
      renderer->fillBuffer(*layers.back(), c);
    }
    mask = renderer->acquireBuffer(orvo::ChannelFormat(cpr::R8, false));
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    renderer->fillBuffer(*mask, half);
    for (auto& target : targets) target = renderer->acquireBuffer(format);
    ready = layers.back()->hasGpuTexture() && targets[1]->hasGpuTexture();
  }
  ~Setup() {
    layers.clear();
    mask = targets[0] = targets[1] = nullptr;
    renderer.reset();
    orvo::releaseLayerPassResources();
  }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

void BM_BlendPassStack(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  const orvo::ChannelFormat format(cpr::RGBA16, false);
  // One untimed stack first: the shader and its pipeline are made on first use.
  {
    for (int i = 0; i < kLayers; ++i) {
      orvo::LayerRenderPass pass(16, format);
      pass.blendStage.setBacking(s.targets[i % 2].get(), int32_t(r_state.range(0)));
      pass.blendStage.setMask(s.mask.get());
      pass.compute = r_state.range(1) != 0;
      s.renderer->compositeTexture(*s.targets[(i + 1) % 2], s.layers[size_t(i)]->gpuTexture(), pass);
    }
    cpr::Render::finish();
  }
  for (auto _ : r_state) {
    for (int i = 0; i < kLayers; ++i) {
      orvo::BufferPool::Buffer& backing = *s.targets[i % 2];
      orvo::BufferPool::Buffer& target = *s.targets[(i + 1) % 2];
      orvo::LayerRenderPass pass(16, format);
      pass.blendStage.setBacking(&backing, int32_t(r_state.range(0)));
      pass.blendStage.opacity = 0.6f;
      pass.blendStage.setMask(s.mask.get());
      pass.compute = r_state.range(1) != 0;
      if (!s.renderer->compositeTexture(target, s.layers[size_t(i)]->gpuTexture(), pass)) {
        r_state.SkipWithError("the blend pass did not draw");
        return;
      }
    }
    cpr::Render::finish();
  }
  r_state.counters["layers"] = kLayers;
}
BENCHMARK(BM_BlendPassStack)->Args({0, 0})->Args({6, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FixedFunctionFloor(benchmark::State& r_state) {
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
  const orvo::ChannelFormat format(cpr::RGBA16, false);
  for (int i = 0; i < 2; ++i) {  // untimed: the pipeline with this blend state is made on first use
    cpr::Render::pushBlendState(&blend);
    s.renderer->compositeTexture(*s.targets[0], s.layers[0]->gpuTexture(), orvo::LayerRenderPass(16, format));
    cpr::Render::popBlendState();
    cpr::Render::finish();
  }
  for (auto _ : r_state) {
    cpr::Render::pushBlendState(&blend);
    for (int i = 0; i < kLayers; ++i) {
      // Replace mode reads nothing below: the shader is the fetch and the store alone.
      orvo::LayerRenderPass pass(16, format);
      if (!s.renderer->compositeTexture(*s.targets[0], s.layers[size_t(i)]->gpuTexture(), pass)) {
        r_state.SkipWithError("the floor did not draw");
        break;
      }
    }
    cpr::Render::popBlendState();
    cpr::Render::finish();
  }
  r_state.counters["layers"] = kLayers;
}
BENCHMARK(BM_FixedFunctionFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
