// Baking the web-viewer animation of 200 keyed objects over 300 frames, beside a floor that poses
// the same scene at the same 300 frames (applyAtTime over the tree), which any baking that
// samples the scene's own evaluation cannot beat by much.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "core/log.h"
#include "export/animatedsceneexport.h"
#include "scene/scene.h"
#include "scene/transformsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr int kObjects = 200;
constexpr uint32_t kFrames = 300;

struct AnimatedSceneBench {
  platform::VulkanDevice device;
  orvo::SmartReference<orvo::Scene> scene;
  bool ready = false;
  AnimatedSceneBench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    scene->timeline.selectedStart = 0;
    scene->timeline.selectedEnd = kFrames - 1;
    for (int i = 0; i < kObjects; ++i) {
      orvo::SmartReference<orvo::GroupSceneObject> group(new orvo::GroupSceneObject(scene.get()));
      char name[16];
      std::snprintf(name, sizeof(name), "G%d", i);
      group->name = name;
      scene->root->addChild(group, false);
      orvo::AnimatedPropertySet* set = group->getPropertySet();
      if (!set) return;
      const char* channels[3] = {"Translation X", "Rotation Y", "Scale Z"};
      for (int c = 0; c < 3; ++c) {
        orvo::AnimatedProperty* property = set->findAnimatedProperty(channels[c], nullptr, true);
        if (!property) return;
        for (uint32_t f = 0; f < kFrames; f += 25) property->keys.setKeyFrame(double(i + c) + f * 0.01, f, 1);
      }
    }
    ready = true;
  }
};

AnimatedSceneBench& bench() {
  static AnimatedSceneBench instance;
  return instance;
}

void BM_BakeAnimations(benchmark::State& r_state) {
  if (!bench().ready) {
    r_state.SkipWithError("no scene");
    return;
  }
  orvo::AnimatedSceneExport animated;
  animated.consolidateScene(*bench().scene);
  for (auto _ : r_state) {
    animated.bakeAnimations(0, kFrames, 10.0f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BakeAnimations)->Unit(benchmark::kMillisecond);

// Floor: the scene posed at every frame of the range.
void BM_PoseFloor(benchmark::State& r_state) {
  if (!bench().ready) {
    r_state.SkipWithError("no scene");
    return;
  }
  orvo::Scene& scene = *bench().scene;
  for (auto _ : r_state) {
    for (uint32_t f = 0; f < kFrames; ++f) scene.applyTimeToSubtree(float(f) / 30.0f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PoseFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
