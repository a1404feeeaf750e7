// Picking in a scene viewport over a 1,000,000-triangle mesh at 1280 x 720 on the machine's
// Vulkan device, each beside its peer in the same run:
//   BM_ViewportPickCached   a hover pick with the camera and scene unchanged (one texel of the
//                           object-ID buffer and one exact triangle test) beside the scene's own
//                           ray pick over every triangle ("ray_us", "x_ray")
//   BM_ViewportPickRender   the ID render of the pick buffer and its read-back, waited for,
//                           beside the renderer's frame of the same view ("frame_ms", "x_frame")
// The program exits 1 when a pick could not be measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "benchgridviewport.h"
#include "core/log.h"
#include "cpr/render.h"
#include "render/scenerenderoptions.h"
#include "renderer/scenerender.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;
using namespace benchviewport;

void BM_ViewportPickCached(benchmark::State& r_state) {
  GridViewport& b = gridViewport();
  if (!b.ready) return fail(r_state, "no Vulkan device or mesh buffer");
  orvo::ViewportPickHit hit;
  const float x = kWidth * 0.5f, y = kHeight * 0.4f;
  b.viewport->pick(hit, x, y, 0);
  if (!hit.object) return fail(r_state, "the pick found nothing");
  // The peer: the scene's ray pick through every triangle along the same view ray.
  const orvo::Vector4 o = b.viewport->getViewRayOrigin(x, y), d = b.viewport->getViewRayDirection(x, y, true);
  double pickMs = 0.0, rayMs = 0.0;
  for (auto _ : r_state) {
    auto start = std::chrono::steady_clock::now();
    b.viewport->pick(hit, x, y, 0);
    benchmark::DoNotOptimize(hit.position[0]);
    const double ms = elapsedMs(start);
    pickMs += ms;
    r_state.SetIterationTime(ms / 1000.0);
    start = std::chrono::steady_clock::now();
    SmartReference<orvo::SceneObject> found;
    float distance = std::numeric_limits<float>::infinity();
    b.scene->getRoot()->pick(found, {o.x, o.y, o.z}, {d.x, d.y, d.z}, distance, false, 45.0f, true);
    benchmark::DoNotOptimize(distance);
    rayMs += elapsedMs(start);
  }
  const double n = double(r_state.iterations());
  r_state.counters["ray_us"] = n > 0 ? rayMs * 1000.0 / n : 0.0;
  r_state.counters["x_ray"] = pickMs > 0.0 ? rayMs / pickMs : 0.0;
  r_state.SetLabel("cached ID-buffer pick, 1,002,528 triangles, beside the scene ray pick");
}
// A fixed count: each iteration also runs the much slower peer.
BENCHMARK(BM_ViewportPickCached)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);

void BM_ViewportPickRender(benchmark::State& r_state) {
  GridViewport& b = gridViewport();
  if (!b.ready) return fail(r_state, "no Vulkan device or mesh buffer");
  SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
  orvo::SceneRenderOptions options;
  float fx = 1.0f, fy = 1.0f;
  if (!b.viewport->buildFrameOptions(options, fx, fy)) return fail(r_state, "no frame options");
  renderer->renderFrame(options, *b.scene);
  cpr::Render::finish(0);
  const uint32_t before = b.viewport->pickRenderCount;
  b.viewport->updatePickBuffer(true, false);
  if (b.viewport->pickRenderCount == before || !b.viewport->pickTexture) return fail(r_state, "no ID render");
  double renderMs = 0.0, frameMs = 0.0;
  for (auto _ : r_state) {
    auto start = std::chrono::steady_clock::now();
    b.viewport->updatePickBuffer(true, false);
    const double ms = elapsedMs(start);
    renderMs += ms;
    r_state.SetIterationTime(ms / 1000.0);
    start = std::chrono::steady_clock::now();
    renderer->renderFrame(options, *b.scene);
    cpr::Render::finish(0);
    frameMs += elapsedMs(start);
  }
  const double n = double(r_state.iterations());
  r_state.counters["frame_ms"] = n > 0 ? frameMs / n : 0.0;
  r_state.counters["x_frame"] = frameMs > 0.0 ? renderMs / frameMs : 0.0;
  r_state.SetLabel("ID render + read-back, 1,002,528 triangles, 1280 x 720, beside renderFrame");
}
BENCHMARK(BM_ViewportPickRender)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

KV_GRID_VIEWPORT_BENCHMARK_MAIN();
