// The animation path guide's per-frame work beside its floor in the same run: the guide samples
// the selected object's 256 path points through the animator, fills the ribbon's vertices and
// hashes them every frame while an animated object is selected (the upload happens only when
// the hash changes, so a still camera measures the steady state). The floor is the 256 world
// matrices at the same times alone (getWorldTransformAtTime), which the guide cannot avoid.
// An object keyed on all nine channels at 25 keys each, on the machine's Vulkan device (the
// guide's line mesh lives on the GPU).
#include <benchmark/benchmark.h>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "common/benchmain.h"
#include "core/matrix.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneposing.h"
#include "viewport/vpguidepath.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr const char* kChannels[9] = {"Translation X", "Translation Y", "Translation Z", "Rotation X", "Rotation Y",
                                      "Rotation Z",    "Scale X",       "Scale Y",       "Scale Z"};

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::Scene> scene;
  SmartReference<orvo::SceneObject> object;
  orvo::VPDrawRecord view;
  bool ready = false;

  Bench() {
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    object = scene->createObject(orvo::fourCC("LITO"));
    if (!object) return;
    scene->getRoot()->addChild(object, false);
    for (int c = 0; c < 9; ++c) {
      orvo::AnimatedProperty* property = object->getPropertySet()->findAnimatedProperty(kChannels[c], nullptr, true);
      if (!property) return;
      for (uint32_t k = 0; k <= 24; ++k)
        property->keys.setKeyFrame(c >= 6 ? 1.0 + 0.01 * k : 0.1 * k * (c + 1), k * 10, property->defaultKeyMode);
    }
    view.scene = scene.get();
    view.camera.width = 1280;
    view.camera.height = 720;
    view.camera.cameraMatrix[14] = 20.0f;
    ready = true;
  }
  ~Bench() {
    object = nullptr;
    scene = nullptr;
    orvo::releaseAllResources();
    if (device.device) platform::destroyGraphicsDevice(device);
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void BM_PathGuideUpdate(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) {
    r_state.SkipWithError("no device or keyed object");
    return;
  }
  orvo::VPGuidePath path;
  for (auto _ : r_state) benchmark::DoNotOptimize(path.updatePath(*b.object, b.view));
  r_state.counters["uploads"] = double(path.uploads());
}
BENCHMARK(BM_PathGuideUpdate)->Unit(benchmark::kMicrosecond);

// The floor: the 256 animated world matrices alone.
void BM_PathSamplesFloor(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) {
    r_state.SkipWithError("no device or keyed object");
    return;
  }
  const float fps = b.scene->timeline.fps;
  for (auto _ : r_state) {
    float sum = 0.0f;
    for (uint32_t j = 0; j < orvo::VPGuidePath::kSamples; ++j) {
      const double u = double(j) / 255.0;
      sum += orvo::getWorldTransformAtTime(*b.object, float((u * 241.0) / fps)).m[12];
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PathSamplesFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

KV_BENCHMARK_MAIN();
