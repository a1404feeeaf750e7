// A 512 x 512 still with 16 accumulated ray-traced samples of a 20,000-triangle grid under
// one directional light, on the machine's Vulkan device through the compute trace backend:
// FinalRenderer::renderImage (a renderer made for the still, the passes, the post effect,
// the overlay and the read-back) beside its peer in the same run, the same 16 frames drawn by
// one scene renderer with the same backends and waited for (no tiles, no output). Denoising
// is off in both, so that the two do the same tracing. The still reports its ratio to the
// peer's last time. BM_TracedFramesComputeTrace draws the peer's frames with every ray on the
// compute programs, where the device is the CPU and the light and indirect rays would
// otherwise go to Embree, and reports its ratio to the peer.
//
// Run from the repository root (shaders and materials are loaded from data/).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "common/benchgridscene.h"
#include "core/log.h"
#include "cpr/render.h"
#include "denoise/denoisefactory.h"
#include "finalrender/finalrenderer.h"
#include "renderer/scenerender.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "trace/generictracebackend.h"
#include "trace/traceablescene.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 101;  // 100 x 100 quads: 20,000 triangles
constexpr uint32_t kSize = 512;
constexpr uint32_t kSamples = 16;

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::GenericTraceBackend> trace;
  SmartReference<orvo::Scene> scene;
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    trace = new orvo::GenericTraceBackend(0);
    if (!trace->isValid()) return;
    orvo::installTraceableScenes(SmartReference<orvo::TraceBackend>(trace.get()));
    scene = new orvo::Scene(true);
    if (!addBenchGrid(*scene, kSide)) return;
    addBenchSun(*scene);
    if (!scene->mainCamera) return;
    benchGridCameraMatrix(scene->mainCamera->view.cameraMatrix);
    ready = orvo::traceableSceneOf(*scene) != nullptr;
  }
  ~Bench() {
    scene = nullptr;
    orvo::installTraceableScenes(nullptr);
    trace = nullptr;
    orvo::releaseAllResources();
    if (device.device) platform::destroyGraphicsDevice(device);
  }

  orvo::SceneRenderOptions options() const {
    orvo::SceneRenderOptions o;
    o.rayTracing = true;
    o.denoise.mode = 0;
    o.accumulationCount = kSamples;
    return o;
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

double g_peerMs = 0.0;

// The peer's frames, with the backend's trace route p_cpuTrace (GenericTraceBackend::setCpuTrace);
// the last iteration's milliseconds, or a negative number after a skip.
double tracedFrames(benchmark::State& p_state, int32_t p_cpuTrace) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no Vulkan device or trace backend");
    return -1.0;
  }
  b.trace->setCpuTrace(p_cpuTrace);
  orvo::SceneRenderOptions options = b.options();
  orvo::copyCameraToRenderOptions(*b.scene->mainCamera, options);
  options.width = options.height = kSize;
  b.scene->fitCameraClipPlanes(options);
  double ms = -1.0;
  for (auto _ : p_state) {
    const auto start = std::chrono::steady_clock::now();
    SmartReference<orvo::SceneRender> render(new orvo::SceneRender(0));
    render->setTraceBackend(SmartReference<orvo::TraceBackend>(b.trace.get()));
    render->setDenoiseBackend(orvo::createDenoiseBackend(0));
    ++b.scene->generation;
    if (!orvo::traceableSceneOf(*b.scene)->update(false)) {
      p_state.SkipWithError("the traceable scene could not be updated");
      ms = -1.0;
      break;
    }
    for (uint32_t i = 0; i < kSamples; ++i) {
      render->renderFrame(options, *b.scene);
      cpr::Render::flush();
    }
    cpr::Render::finish();
    if (render->failureFlags) {
      p_state.SkipWithError("a frame failed");
      ms = -1.0;
      break;
    }
    render = nullptr;
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    p_state.SetIterationTime(ms / 1000.0);
  }
  b.trace->setCpuTrace(-1);
  return ms;
}

void BM_TracedFramesPeer(benchmark::State& p_state) {
  const double ms = tracedFrames(p_state, -1);
  if (ms > 0.0) g_peerMs = ms;
}

void BM_TracedFramesComputeTrace(benchmark::State& p_state) {
  const double ms = tracedFrames(p_state, 0);
  if (ms > 0.0 && g_peerMs > 0.0) p_state.counters["ratio_to_peer"] = ms / g_peerMs;
}

void BM_FinalRenderStill(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no Vulkan device or trace backend");
    return;
  }
  orvo::RenderOutputSettings settings;
  settings.width = settings.height = kSize;
  settings.format = 1;
  settings.camera = b.scene->mainCamera;
  settings.timeline = &b.scene->timeline;
  double ms = 0.0;
  for (auto _ : p_state) {
    const auto start = std::chrono::steady_clock::now();
    orvo::FinalRenderer renderer(*b.scene);
    orvo::RenderProgress progress;
    orvo::ImageHandle image = renderer.renderImage(settings, b.options(), progress);
    if (!image) {
      p_state.SkipWithError("the still failed");
      return;
    }
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    p_state.SetIterationTime(ms / 1000.0);
  }
  if (g_peerMs > 0.0) p_state.counters["ratio_to_peer"] = ms / g_peerMs;
}

BENCHMARK(BM_TracedFramesPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FinalRenderStill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TracedFramesComputeTrace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
