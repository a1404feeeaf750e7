// The fixture of the viewport benchmarks: the machine's Vulkan device, a scene and a 1280 x 720
// scene viewport on it (SceneViewport), with the 1,002,528-triangle grid seen by the main camera
// (GridViewport), made once per program. A benchmark that cannot measure reports its reason and makes the
// program exit 1 (benchGridViewportFailed).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "common/benchgridscene.h"
#include "core/log.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "vulkandevice/vulkandevice.h"

namespace benchviewport {

constexpr uint32_t kSide = 709;  // 708 x 708 quads: 1,002,528 triangles
constexpr float kWidth = 1280.0f, kHeight = 720.0f;

// The machine's Vulkan device, an empty scene and a 1280 x 720 scene viewport on it; `open`
// is false without a device.
struct SceneViewport {
  platform::VulkanDevice device;
  orvo::SmartReference<orvo::Scene> scene;
  orvo::SmartReference<orvo::ViewportScene> viewport;
  bool open = false;

  SceneViewport() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
    viewport = new orvo::ViewportScene();
    viewport->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, kWidth, kHeight));
    open = true;
  }
  ~SceneViewport() {
    viewport = nullptr;
    orvo::viewportLink() = orvo::ViewportLink();
    orvo::ViewportScene::releaseCameraScene();
    scene = nullptr;
    orvo::releaseAllResources();
    if (device.device) platform::destroyGraphicsDevice(device);
  }
  SceneViewport(const SceneViewport&) = delete;
  SceneViewport& operator=(const SceneViewport&) = delete;
};

struct GridViewport : SceneViewport {
  bool ready = false;

  GridViewport() {
    if (!open) return;
    orvo::MeshSceneObject* mesh = addBenchGrid(*scene, kSide);
    if (!mesh) return;
    orvo::matrix m;
    benchGridCameraMatrix(m.m);
    scene->mainCamera->setWorldTransform(m);
    scene->mainCamera->propagateTransformChanged();
    ready = mesh->drawRecord.meshBuffer != nullptr;
  }
};

inline GridViewport& gridViewport() {
  static GridViewport s_bench;
  return s_bench;
}

inline double elapsedMs(std::chrono::steady_clock::time_point p_start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p_start).count();
}

inline bool& benchGridViewportFailed() {
  static bool s_failed = false;
  return s_failed;
}

inline void fail(benchmark::State& r_state, const std::string& p_why) {
  benchGridViewportFailed() = true;
  r_state.SkipWithError(p_why.c_str());
}

}  // namespace benchviewport

// The benchmark program's main: 1 when a benchmark could not measure.
#define KV_GRID_VIEWPORT_BENCHMARK_MAIN()                                   \
  int main(int p_argc, char** p_argv) {                                     \
    benchmark::Initialize(&p_argc, p_argv);                                 \
    if (benchmark::ReportUnrecognizedArguments(p_argc, p_argv)) return 1;   \
    benchmark::RunSpecifiedBenchmarks();                                    \
    benchmark::Shutdown();                                                  \
    return benchviewport::benchGridViewportFailed() ? 1 : 0;                \
  }                                                                         \
  int main(int, char**)
