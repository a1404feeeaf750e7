// Light packing, run once per view and frame: the raster uniforms and the ray-tracing records
// of a full list (64 lights of every type and shape, a rotated space).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "render/light.h"
#include "render/lightpacking.h"

namespace {

using namespace orvo;

// pointers refers to storage in the same object, so a copied list would still point at the lights
// of the original. The benchmarks build it in place.
struct LightList {
  LightList() {
    for (uint32_t i = 0; i < kMaxLights; ++i) {
      Light& light = storage[i];
      // Type changes with every light and shape with every third, so six lights in a row cover all
      // pairs: light 4 has type 1 and shape 1.
      light.type = int32_t(i % 3);
      light.shape = int32_t(i / 3 % 2);
      // The differing periods mix the sizes and lengths, and include zeros: size at every seventh
      // light, lengthY at every fourth.
      light.size = 0.1f * float(i % 7);
      light.lengthX = 0.5f + float(i % 5);
      light.lengthY = 0.25f * float(i % 4);
      light.useTemperature = i % 4 == 0;
      light.temperature = 1500.0f + 130.0f * float(i);
      light.transform.m[12] = float(i);
      light.transform.m[13] = 0.5f * float(i % 9);
      pointers[i] = &light;
    }
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // A rotation of 0.3 radians about z without scaling, with the translation (1, 2, 3) in
    // elements 12 to 14.
    space = matrix{{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
  }
  Light storage[kMaxLights];
  const Light* pointers[kMaxLights];
  matrix space;
  Bounds box = {{-10, -5, -20}, {70, 9, 4}};
};

void BM_RasterLightUniforms(benchmark::State& state) {
  LightList list;
  LightUniforms uniforms;
  for (auto _ : state) {
    computeLightUniforms(list.pointers, kMaxLights, 8, list.space, 1, uniforms);
    // Keeps the compiler from dropping the packing, since nothing else reads the result.
    benchmark::DoNotOptimize(uniforms);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLights);
}
BENCHMARK(BM_RasterLightUniforms);

void BM_TraceLightRecords(benchmark::State& state) {
  LightList list;
  TraceLightRecords records;
  for (auto _ : state) {
    packTraceLightRecords(list.pointers, kMaxLights, list.space, list.box, 1, records);
    benchmark::DoNotOptimize(records);
  }
  // Counts lights rather than calls, so the reported rate is lights per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLights);
}
BENCHMARK(BM_TraceLightRecords);

}  // namespace

BENCHMARK_MAIN();
