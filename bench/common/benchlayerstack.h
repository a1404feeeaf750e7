// The shared set-up of the layer benchmarks: the device, a square texture project of one
// enabled channel and the standard compositor over its stack. A benchmark's own set-up derives
// from it, adds its layers between makeProject and makeCompositor and keeps its own buffers as
// members (they are let go before the compositor, the project and the pass resources).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/benchgpu.h"
#include "cpr/render.h"
#include "layers/fullcompositor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"

struct BenchLayerStack {
  BenchGpu gpu;  // first: the device goes last
  orvo::SmartReference<orvo::LayerProject> project;
  orvo::SmartReference<orvo::FullCompositor> compositor;

  // A project of p_side x p_side with only p_channel enabled and its GPU channel buffers made.
  void makeProject(int32_t p_side, int p_channel) {
    project = new orvo::LayerProject();
    project->enableChannel(p_channel);
    orvo::ProjectMapOptions map = project->mapOptions;
    map.projectWidth = map.projectHeight = p_side;
    map.viewportUndersample = 1;
    project->setMapOptions(map);
    project->finalizeChannelList();
    project->ensureGpuChannelBuffers();
  }
  // A layer on top of the stack whose content is p_effect (the layer owns it).
  orvo::Layer& addLayer(orvo::Effect* p_effect) {
    orvo::SmartReference<orvo::Layer> layer(new orvo::Layer());
    layer->setContentEffect(orvo::SmartReference<orvo::Effect>(p_effect));
    project->root->insertChild(layer, nullptr);
    return *layer;
  }
  // The compositor of p_side x p_side over the stack, its channel formats in step with the
  // project.
  void makeCompositor(int32_t p_side) {
    project->cancelUpdates();
    compositor = new orvo::FullCompositor(project.get());
    compositor->resize(p_side, p_side);
    compositor->syncChannelFormats();
  }
  // True when the channel map of p_channel has a texture.
  bool hasChannelMap(int p_channel) const {
    return project->channelBuffers[p_channel] && project->channelBuffers[p_channel]->hasGpuTexture();
  }

  BenchLayerStack() = default;
  BenchLayerStack(const BenchLayerStack&) = delete;
  BenchLayerStack& operator=(const BenchLayerStack&) = delete;
  ~BenchLayerStack() {
    compositor = nullptr;
    project = nullptr;
    orvo::releaseLayerPassResources();
  }
};

// The floor of the effect benchmarks: p_passes solid-colour passes into r_target through the
// layer renderer, each blended over p_backing (one untimed pass first: first use), per
// iteration, each iteration drained.
inline void timePlainFillFloor(benchmark::State& r_state, orvo::LayerRenderer& r_renderer,
                               orvo::BufferPool::Buffer& r_target, orvo::BufferPool::Buffer* p_backing, int p_channel,
                               int p_passes) {
  const orvo::ChannelFormat format = r_target.description.format;
  const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  r_renderer.fillPassColor(r_target, color, orvo::LayerRenderPass(p_channel, format));  // untimed: first use
  cpr::Render::finish();
  for (auto _ : r_state) {
    for (int i = 0; i < p_passes; ++i) {
      orvo::LayerRenderPass pass(p_channel, format);
      pass.blendStage.setBlendMode(0);
      pass.blendStage.setBacking(p_backing, 0);
      if (!r_renderer.fillPassColor(r_target, color, pass)) {
        r_state.SkipWithError("the floor did not draw");
        break;
      }
    }
    cpr::Render::finish();
  }
}
