// The transform gizmo's hover hit test (every pointer move over a scene viewport) on the full
// transform tool at 1280 x 720, beside the tool input record the viewport builds for the same
// move (two view rays and the camera block), in one run on the machine's Vulkan device:
//   BM_TransformHoverHit   the hit test at a point inside the handle sphere, where the rings'
//                          ray march runs ("input_us": the record, "x_input": hit / record)
// The program exits 1 when the hit test could not be measured.
#include <benchmark/benchmark.h>

#include <chrono>

#include "benchgridviewport.h"
#include "scene/camerasceneobject.h"
#include "scene/transformsceneobject.h"
#include "viewport/toolinput.h"
#include "viewport/vptooltransformtargetscene.h"

namespace {

using benchviewport::kHeight;
using benchviewport::kWidth;
using orvo::SmartReference;

// A group seen from above at 30 degrees, selected under the full transform tool.
struct Bench : benchviewport::SceneViewport {
  SmartReference<orvo::VPToolTransform> tool;
  bool ready = false;

  Bench() {
    if (!open) return;
    SmartReference<orvo::GroupSceneObject> object(new orvo::GroupSceneObject(scene.get()));
    object->name = "Target";
    scene->getRoot()->addChild(object, false);
    scene->selection.emplace_back(object.get());
    orvo::matrix camera = orvo::matrix::identity();
    orvo::rotateMatrixAboutAxis(camera, -30.0f, 0);
    camera.m[13] = 3.0f;
    camera.m[14] = 5.196f;
    scene->mainCamera->setLocalTransform(camera);
    tool = new orvo::VPToolTransform(
        SmartReference<orvo::VPToolTransform::Target>(new orvo::VPToolTransform::TargetScene(scene.get())),
        orvo::VPToolTransform::kMaskFull);
    tool->setActive(true);
    ready = true;
  }
  ~Bench() { tool = nullptr; }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

double elapsedUs(std::chrono::steady_clock::time_point p_start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - p_start).count();
}

void BM_TransformHoverHit(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) {
    benchviewport::fail(r_state, "no Vulkan device");
    return;
  }
  // Near the pivot but on no handle's centre: every group of the full tool is scored.
  const float x = kWidth * 0.5f + 60.0f, y = kHeight * 0.5f + 45.0f;
  orvo::ToolInput input;
  b.viewport->makeToolInputAt(input, x, y);
  double hitUs = 0.0, inputUs = 0.0;
  for (auto _ : r_state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(b.tool->hitTest(input, false));
    const double us = elapsedUs(start);
    hitUs += us;
    r_state.SetIterationTime(us / 1e6);
    start = std::chrono::steady_clock::now();
    orvo::ToolInput peer;
    b.viewport->makeToolInputAt(peer, x, y);
    benchmark::DoNotOptimize(peer.rayDirection.x);
    inputUs += elapsedUs(start);
  }
  const double n = double(r_state.iterations());
  r_state.counters["input_us"] = n > 0 ? inputUs / n : 0.0;
  r_state.counters["x_input"] = inputUs > 0.0 ? hitUs / inputUs : 0.0;
  r_state.SetLabel("hover hit test of the full transform tool beside the tool input record");
}
BENCHMARK(BM_TransformHoverHit)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

KV_GRID_VIEWPORT_BENCHMARK_MAIN();
