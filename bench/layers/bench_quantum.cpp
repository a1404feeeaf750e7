// A live update of the edited layer through the Quantum compositor, with its floor in the same
// run, on one 2048 x 2048 Albedo channel whose keys are ready:
//   BM_QuantumLiveUpdate/4, /32  the edited layer (second from the bottom) changes colour under
//                                stacks of 4 and 32 layers (Multiply at 0.5 above it); one
//                                interpolator and one quantum pass per update
//   BM_FullScreenCopyFloor       one full-screen copy of a 2048 x 2048 buffer of the same format
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>

#include "common/benchgpu.h"
#include "cpr/render.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/quantumcompositor.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int kChannel = 2;

struct Stack {
  orvo::SmartReference<orvo::LayerProject> project;
  orvo::ConstantEffectStandIn* edited = nullptr;
  orvo::QuantumCompositor* compositor = nullptr;
};

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  std::map<int, Stack> stacks;

  Stack* stack(int p_layers) {
    if (!gpu.up) return nullptr;
    auto found = stacks.find(p_layers);
    if (found != stacks.end()) return &found->second;
    Stack& s = stacks[p_layers];
    s.project = new orvo::LayerProject();
    s.project->enableChannel(kChannel);
    orvo::ProjectMapOptions map = s.project->mapOptions;
    map.projectWidth = map.projectHeight = kSide;
    map.viewportUndersample = 1;
    s.project->setMapOptions(map);
    s.project->finalizeChannelList();
    s.project->ensureGpuChannelBuffers();
    orvo::Layer* editedLayer = nullptr;
    for (int i = 0; i < p_layers; ++i) {
      orvo::SmartReference<orvo::Layer> layer(new orvo::Layer());
      auto* effect = new orvo::ConstantEffectStandIn(orvo::effectTag("FILL"));
      effect->setColor(kChannel, float(i % 7) / 7.0f, 0.5f, 1.0f - float(i % 5) / 5.0f, 1.0f);
      layer->setContentEffect(orvo::SmartReference<orvo::Effect>(effect));
      if (i > 1) {
        layer->blendMode[kChannel] = 5;
        layer->channelOpacity[kChannel] = 0.5f;
      }
      if (i == 1) {
        s.edited = effect;
        editedLayer = layer.get();
      }
      s.project->root->insertChild(layer, nullptr);
    }
    s.project->cancelUpdates();
    s.project->setCompositorType("Fast");
    s.project->cancelUpdates();
    s.compositor = dynamic_cast<orvo::QuantumCompositor*>(s.project->viewportCompositor());
    if (!s.compositor) return nullptr;
    s.compositor->resize(kSide, kSide);
    s.project->selectLayer(editedLayer);
    return &s;
  }
  // Called from main after the runs: the projects go while the process-wide update queue they
  // leave on destruction still exists (a static destroyed before this one).
  void release() {
    orvo::setCurrentProject(nullptr);
    stacks.clear();
    orvo::releaseLayerPassResources();
    orvo::releaseAllResources();
  }
  ~Setup() { release(); }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

void BM_QuantumLiveUpdate(benchmark::State& r_state) {
  Stack* s = setup().stack(int(r_state.range(0)));
  if (!s) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  orvo::setCurrentProject(s->project.get());
  const uint32_t mask = 1u << kChannel;
  // Untimed: the keys are made and the shaders compiled.
  s->compositor->markChannels(mask, true);
  s->compositor->composite(nullptr);
  cpr::Render::finish();
  int step = 0;
  for (auto _ : r_state) {
    const float v = float(++step % 10) / 10.0f;
    s->edited->setColor(kChannel, v, 1.0f - v, 0.5f, 1.0f);
    s->compositor->markChannels(mask, false);
    s->compositor->composite(nullptr);
    cpr::Render::finish();
    if (s->compositor->lastPaths[kChannel] != 1) {
      r_state.SkipWithError("the update did not take the quantum pass");
      break;
    }
  }
  r_state.counters["layers"] = double(r_state.range(0));
}
BENCHMARK(BM_QuantumLiveUpdate)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FullScreenCopyFloor(benchmark::State& r_state) {
  Stack* s = setup().stack(4);
  if (!s) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  orvo::LayerRenderer& renderer = s->compositor->renderer;
  const orvo::ChannelFormat format = renderer.channelFormat(kChannel);
  orvo::SmartReference<orvo::BufferPool::Buffer> source = renderer.acquireBuffer(format);
  orvo::SmartReference<orvo::BufferPool::Buffer> target = renderer.acquireBuffer(format);
  const float c[4] = {0.4f, 0.5f, 0.6f, 1.0f};
  renderer.fillBuffer(*source, c);
  renderer.copyTexture(*target, source->gpuTexture(), format);  // untimed: the pipeline
  cpr::Render::finish();
  for (auto _ : r_state) {
    renderer.copyTexture(*target, source->gpuTexture(), format);
    cpr::Render::finish();
  }
  renderer.recycleBuffer(source);
  renderer.recycleBuffer(target);
}
BENCHMARK(BM_FullScreenCopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  setup().release();
  benchmark::Shutdown();
  return 0;
}
