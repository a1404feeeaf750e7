// Area selection in a scene viewport over a 1,000,000-triangle mesh at 1280 x 720 on the
// machine's Vulkan device: a marquee over the middle of the view (mask fill, upload, the
// shadowing depth pass, the marking pass, the 64 KB read-back and the selection change), beside
// the viewport's object-ID pick render of the same view in the same run ("pick_ms",
// "x_pick"). The program exits 1 when a selection could not be measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "common/benchgridscene.h"
#include "core/log.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "viewport/vptoolareaselectmarquee.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;  // 708 x 708 quads: 1,002,528 triangles
constexpr float kWidth = 1280.0f, kHeight = 720.0f;
bool g_failed = false;

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::Scene> scene;
  SmartReference<orvo::ViewportScene> viewport;
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    orvo::MeshSceneObject* mesh = addBenchGrid(*scene, kSide);
    if (!mesh) return;
    orvo::matrix m;
    benchGridCameraMatrix(m.m);
    scene->mainCamera->setWorldTransform(m);
    scene->mainCamera->propagateTransformChanged();
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
    viewport = new orvo::ViewportScene();
    viewport->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, kWidth, kHeight));
    ready = mesh->drawRecord.meshBuffer != nullptr;
  }
  ~Bench() {
    viewport = nullptr;
    orvo::viewportLink() = orvo::ViewportLink();
    orvo::ViewportScene::releaseCameraScene();
    scene = nullptr;
    orvo::releaseAllResources();
    if (device.device) platform::destroyGraphicsDevice(device);
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

double elapsedMs(std::chrono::steady_clock::time_point p_start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p_start).count();
}

void fail(benchmark::State& r_state, const std::string& p_why) {
  g_failed = true;
  r_state.SkipWithError(p_why.c_str());
}

void BM_AreaSelectMarquee(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) return fail(r_state, "no Vulkan device or mesh buffer");
  SmartReference<orvo::VPToolAreaSelectMarquee> tool(new orvo::VPToolAreaSelectMarquee());
  tool->setActive(true);
  tool->dragStart[0] = kWidth * 0.25f;
  tool->dragStart[1] = kHeight * 0.25f;
  tool->dragEnd[0] = kWidth * 0.75f;
  tool->dragEnd[1] = kHeight * 0.75f;
  tool->selectInArea(b.viewport.get());
  if (b.scene->selection.size() != 1) return fail(r_state, "the marquee selected nothing");
  double selectMs = 0.0, pickMs = 0.0;
  for (auto _ : r_state) {
    b.scene->selection.clear();
    auto start = std::chrono::steady_clock::now();
    tool->selectInArea(b.viewport.get());
    const double ms = elapsedMs(start);
    selectMs += ms;
    r_state.SetIterationTime(ms / 1000.0);
    start = std::chrono::steady_clock::now();
    b.viewport->updatePickBuffer(true, false);
    pickMs += elapsedMs(start);
  }
  if (b.scene->selection.size() != 1) fail(r_state, "a marquee selected nothing");
  tool->setActive(false);
  const double n = double(r_state.iterations());
  r_state.counters["pick_ms"] = n > 0 ? pickMs / n : 0.0;
  r_state.counters["x_pick"] = pickMs > 0.0 ? selectMs / pickMs : 0.0;
  r_state.SetLabel("marquee selection, 1,002,528 triangles, 1280 x 720, beside the ID pick render");
}
BENCHMARK(BM_AreaSelectMarquee)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int p_argc, char** p_argv) {
  benchmark::Initialize(&p_argc, p_argv);
  if (benchmark::ReportUnrecognizedArguments(p_argc, p_argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
