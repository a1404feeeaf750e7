// The render context a frame starts with: built from the options, then the draw items of a
// 2,000-sub-mesh scene sorted by material kind (four materials, one refractive, one with a
// transparency subroutine) and its 64 lights ordered for raster and ray-traced frames.
//
// Run from the repository root (skies and materials are loaded from data/ on the software
// Vulkan device).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "material/creatematerial.h"
#include "material/materialresource.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "renderer/scenedrawlists.h"
#include "resource/resource.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using namespace orvo;

constexpr int kItems = 2000;
constexpr int kLights = 64;

// One scene on one device, shared by the benchmarks that collect from it. ready stays false when
// no device could be created, and those benchmarks then skip instead of touching a null scene.
struct Fixture {
  platform::VulkanDevice device;
  SmartReference<Scene> scene;
  bool ready = false;

  Fixture() {
    setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions deviceOptions;
    if (!platform::createGraphicsDevice(deviceOptions, device)) return;
    scene = new Scene(true);
    std::vector<SmartReference<MaterialResource>> materials;
    for (const char* extra : {"", "", "@Sub SRTransmission = SRTransmissionRefraction\n@End\n",
                              "@Sub SRTransparency = SRTransparencyDither\n@End\n"})
      materials.push_back(createMaterial((std::string(extra) + "@Sub SRMerge = SRMerge\n@End\n").c_str()));
    for (int i = 0; i < kItems; ++i) {
      SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
      scene->root->addChild(sub, false);
      // The index modulo four gives each material 500 of the 2,000 sub-meshes. Neighbours differ
      // in material: items 0 to 3 take materials 0 to 3 and item 4 starts again at 0.
      sub->setup(materials[size_t(i) % materials.size()], 0, 3, 0, 0);
      scene->addMeshDrawEntry(&sub->drawItem);
    }
    for (int i = 0; i < kLights; ++i) {
      SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
      light->getLight()->type = i % 3;
      // Types cycle through 0, 1 and 2 while every fifth light casts shadows, 13 of the 64. As 3
      // and 5 share no factor, the casters spread over all three types: light 0 has type 0, light
      // 5 type 2, light 10 type 1.
      light->getLight()->castShadows = i % 5 == 0;
      scene->root->addChild(light, true);
    }
    ready = true;
  }
  ~Fixture() {
    // Teardown order matters: the scene reference goes first, then the remaining resources, and
    // the device they were created on last.
    scene = nullptr;
    releaseAllResources();
    if (device.device) platform::destroyGraphicsDevice(device);
  }
};

Fixture& fixture() {
  // Built on the first call, so a run filtered to BM_ContextFromOptions creates no device;
  // destroyed at program exit.
  static Fixture f;
  return f;
}

void BM_ContextFromOptions(benchmark::State& state) {
  SceneRenderOptions options;
  options.rayTracing = true;
  options.viewMode = VIEW_DIFFUSE_DIRECT;
  for (auto _ : state) {
    SceneRenderContext context(options);
    benchmark::DoNotOptimize(context.materialSkipMask);
  }
}
BENCHMARK(BM_ContextFromOptions);

void BM_CollectDrawItems(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) return state.SkipWithError("no Vulkan device");
  SceneRenderOptions options;
  // Built outside the timed loop, so only the collecting is measured; each iteration collects into
  // this same context.
  SceneRenderContext context(options);
  for (auto _ : state) {
    orvo::collectDrawItems(*f.scene, context);
    benchmark::DoNotOptimize(context.transparentItemCount);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.scene->subMeshDrawList.size()));
}
BENCHMARK(BM_CollectDrawItems);

void BM_CollectLights(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) return state.SkipWithError("no Vulkan device");
  SceneRenderOptions options;
  // Argument 0 measures the raster ordering, 1 the ray-traced one.
  options.rayTracing = state.range(0) != 0;
  SceneRenderContext context(options);
  for (auto _ : state) {
    orvo::collectLights(*f.scene, context);
    benchmark::DoNotOptimize(context.shadowMaskLightCount);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.scene->lights.size()));
}
BENCHMARK(BM_CollectLights)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
