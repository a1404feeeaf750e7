// The scene renderer's screen-space passes at 1280 x 720 on the machine's Vulkan device (the
// software driver without a GPU), each timed to the end of its GPU work:
// - the reflection trace, then its gather and composite (local reflections);
// - the diffuse bounce with its composite (local diffuse).
// The prepass targets hold a glossy, diffuse surface over the whole screen two units away, so
// every pixel traces; the first iteration (pipeline creation) is run before timing.
#include <benchmark/benchmark.h>

#include "core/log.h"
#include "cpr/render.h"
#include "renderer/scenerender.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

struct Device {
  platform::VulkanDevice device;
  bool open = false;
  Device() {
    // Standard output carries the report (JSON with --benchmark_format=json): log lines go to
    // standard error.
    orvo::setLogConsole(stderr, false);
    platform::VulkanDeviceOptions options;
    open = platform::createGraphicsDevice(options, device);
  }
  ~Device() {
    if (open) platform::destroyGraphicsDevice(device);
  }
};

void BM_ScreenSpacePass(benchmark::State& r_state) {
  Device device;
  if (!device.open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  const bool reflections = r_state.range(0) == 0;
  {
    orvo::SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
    orvo::SceneRenderOptions options;
    options.width = 1280;
    options.height = 720;
    options.localReflections = true;
    options.localDiffuse = true;
    orvo::FrameBacking& backing = renderer->frameBacking;
    if (!backing.allocate(1280, 720, orvo::FrameBackingDesc())) r_state.SkipWithError("no frame backing");
    renderer->pushCamera(options, 0.0f, false);
    // Prepass targets: normal (facing the camera, gloss 0.9), distance 2, position, reflectivity
    // and albedo (square-root encoded); a grey lit image.
    const float clears[5][4] = {{0, 0, 0.9f, 1}, {2, 0, 0, 0}, {0, 0, -2, 1}, {0.7f, 0.7f, 0.7f, 0.9f}, {0.8f, 0.8f, 0.8f, 1}};
    for (uint32_t slot = 0; slot < 5; ++slot) {
      cpr::Render::setOutput(&backing.prepassOutput);
      cpr::Render::clear(1u << slot, clears[slot][0], clears[slot][1], clears[slot][2], clears[slot][3], 1, 0);
    }
    cpr::Render::setOutput(&backing.mainOutput);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.3f, 0.3f, 0.3f, 1, 1, 0);
    orvo::SceneRenderContext context(options);
    context.frameBacking = &backing;
    context.screenDepth = &backing.prepassDepth;
    context.sceneBounds = orvo::Bounds{{-5, -5, -5}, {5, 5, 5}};
    auto run = [&]() {
      if (reflections) {
        renderer->renderReflectionTrace(options, context);
        renderer->renderReflectionComposite(options, context, &backing.mainColor, &backing.mainOutput, false);
      } else {
        renderer->renderDiffuseBounce(options, context, &backing.mainColor, &backing.mainOutput);
      }
      cpr::Render::finish(0);
    };
    run();
    for (auto _ : r_state) run();
    renderer->popCamera();
    cpr::Render::setOutput(nullptr);
  }
  orvo::releaseAllResources();
  cpr::Render::finish(0);
  r_state.SetLabel(reflections ? "local reflections, 1280 x 720" : "local diffuse, 1280 x 720");
}
BENCHMARK(BM_ScreenSpacePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
