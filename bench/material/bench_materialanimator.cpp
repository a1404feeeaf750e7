// Applying the timeline to one material per frame: a material of nine subroutines (height
// displacement, normals, albedo, Lambert, refraction, roughness, metalness, GGX, cut-out and
// merge) with every animatable field keyed at frames 0 and 60, the time moving on every
// iteration. Against the floor: the property set's applyAtFrame alone (no watched values, no
// event). The events posted are discarded each iteration, as the editor's pass would take them.
#include <benchmark/benchmark.h>

#include "material/materialanimator.h"
#include "anim/timeline.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

const char* const kText =
    "@Sub SRDisplacement = SRDisplacementHeight\n@End\n@Sub SRSurface = SRSurfaceNormalMap\n@End\n"
    "@Sub SRAlbedo = SRAlbedoMap\n@End\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n"
    "@Sub SRTransmission = SRTransmissionRefraction\n@End\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n"
    "@Sub SRReflectivity = SRReflectivityMetalnessMap\n@End\n@Sub SRReflection = SRReflectionGGX\n@End\n"
    "@Sub SRTransparency = SRTransparencyAlphaTest\n@End\n@Sub SRMerge = SRMerge\n@End\n";

struct Fixture {
  platform::VulkanDevice device;
  orvo::SmartReference<orvo::MaterialResource> material;
  bool ready = false;

  Fixture() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    material = orvo::makeReference<orvo::MaterialResource>();
    if (!material->fromString(kText)) return;
    orvo::AnimatedPropertySet& set = *material->getAnimator()->getPropertySet();
    for (uint32_t i = 0; i < set.getAnimatedPropertyCount(); ++i) {
      orvo::AnimatedProperty* property = set.getAnimatedProperty(i);
      property->keys.setKeyFrame(property->get(), 0, property->defaultKeyMode);
      property->keys.setKeyFrame(property->get() * 0.5 + 0.25, 60, property->defaultKeyMode);
    }
    orvo::discardEvents();
    ready = true;
  }
};

Fixture& fixture() {
  static Fixture s_fixture;
  return s_fixture;
}

void BM_MaterialApplyTimeline(benchmark::State& p_state) {
  Fixture& f = fixture();
  if (!f.ready) return p_state.SkipWithError("no device or material");
  orvo::Timeline timeline;
  timeline.reset();
  timeline.snapToFrame = false;  // the stored time is applied
  uint32_t step = 0;
  for (auto _ : p_state) {
    timeline.time = float(step++ % 60) / 30.0f;
    f.material->getAnimator()->applyTimeline(timeline, false);
    orvo::discardEvents();
  }
  p_state.counters["properties"] = f.material->getAnimator()->getPropertySet()->getAnimatedPropertyCount();
}

void BM_PropertySetApplyAtFrame(benchmark::State& p_state) {
  Fixture& f = fixture();
  if (!f.ready) return p_state.SkipWithError("no device or material");
  uint32_t step = 0;
  for (auto _ : p_state) benchmark::DoNotOptimize(f.material->getAnimator()->getPropertySet()->applyAtFrame(float(step++ % 60)));
}

}  // namespace

BENCHMARK(BM_MaterialApplyTimeline);
BENCHMARK(BM_PropertySetApplyAtFrame);

BENCHMARK_MAIN();
