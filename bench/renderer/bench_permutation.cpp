// The ray-traced lighting permutation a frame builds: the walk of a 2,000-object scene (groups
// holding lights and sub-meshes of four materials, one of them refractive), the key and the
// variant-map search that follow it, against the floor of the same walk with an empty visitor.
//
// Run from the repository root (the scene's skies and the materials are loaded from data/ on
// the software Vulkan device).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "material/creatematerial.h"
#include "material/materialresource.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "renderer/splightingrt.h"
#include "resource/resource.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using namespace orvo;

constexpr int kObjects = 2000;

struct Fixture {
  platform::VulkanDevice device;
  SmartReference<Scene> scene;
  SceneRenderOptions options;
  SceneRenderContext context{options};
  bool ready = false;

  Fixture() {
    setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions deviceOptions;
    if (!platform::createGraphicsDevice(deviceOptions, device)) return;
    scene = new Scene(true);
    context.sky = scene->currentSkyResource;
    std::vector<SmartReference<MaterialResource>> materials;
    for (const char* transmission : {"", "", "", "@Sub SRTransmission = SRTransmissionRefraction\nDepth (cm) = 2\n@End\n"})
      materials.push_back(createMaterial((std::string(transmission) + "@Sub SRMerge = SRMerge\n@End\n").c_str()));
    std::vector<SceneObject*> parents{scene->root.get()};
    for (int i = 0; i < kObjects; ++i) {
      SceneObject* parent = parents[size_t(i) % parents.size()];
      if (i % 4 == 0) {
        SmartReference<SceneObject> group = scene->createObject(fourCC("GRPO"));
        parent->addChild(group, true);
        if (parents.size() < 200) parents.push_back(group.get());
      } else if (i % 40 == 1) {
        SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
        light->getLight()->type = (i / 40) % 3;
        parent->addChild(light, true);
      } else {
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        parent->addChild(sub, false);
        sub->setup(materials[size_t(i) % materials.size()], 0, 3, 0, 0);
      }
    }
    ready = true;
  }
  ~Fixture() {
    scene = nullptr;
    releaseAllResources();
    if (device.device) platform::destroyGraphicsDevice(device);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_WalkFloor(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) return state.SkipWithError("no Vulkan device");
  for (auto _ : state) {
    size_t count = 0;
    f.scene->visitSceneObjects([&](SceneObject&) { ++count; });
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_WalkFloor);

void BM_LightingPermutation(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) return state.SkipWithError("no Vulkan device");
  std::map<uint64_t, int> variants{{0, 0}, {0x6200d, 1}, {0x4200d, 2}};
  for (auto _ : state) {
    const SPLightingRT permutation(*f.scene, f.context);
    benchmark::DoNotOptimize(variants.find(permutation.getKey()));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_LightingPermutation);

}  // namespace

BENCHMARK_MAIN();
