// Depth of field and lens flare on the machine's Vulkan device (the software driver without a
// GPU), one 1920 x 1080 frame each:
// - depth of field over a floor receding from 0.5 to 5 m with the focus at 1.5 m (f/2.8, 45
//   degrees): circles up to about 3 % of the frame height, through both sprite paths;
// - the lens flare of one omni light in view: the trace of 352 bounce pairs and 30 ghosts;
// - the floor: one plain full-screen pass of that size (the depth of field's composite alone
//   is one such pass).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/eventqueue.h"
#include "core/log.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "render/light.h"
#include "render/scenerenderoptions.h"
#include "renderer/depthoffieldrenderer.h"
#include "renderer/lensflarerenderer.h"
#include "resource/resource.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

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
    orvo::discardEvents();
    orvo::releaseAllResources();
    if (open) platform::destroyGraphicsDevice(device);
  }
};

// A half-float frame of stripes and the view distances of a floor seen from above.
struct Frame {
  cpr::Texture color;
  cpr::Output output;
  cpr::Texture depth;

  bool create() {
    cpr::TextureDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = cpr::RGBA_FLOAT16;
    desc.renderTarget = 1;
    std::vector<uint16_t> texels(size_t(kWidth) * kHeight * 4);
    std::vector<float> distances(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const size_t i = size_t(y) * kWidth + x;
        // 0x3C00 is 1.0 and 0x3400 0.25 in half precision.
        const uint16_t value = ((x / 16 + y / 16) % 2) ? 0x3C00 : 0x3400;
        texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = value;
        texels[4 * i + 3] = 0x3C00;
        distances[i] = 0.5f + 4.5f * float(y) / float(kHeight);
      }
    if (!color.createWithData(desc, texels.data()) || !output.createFromTexture(&color, nullptr)) return false;
    cpr::TextureDesc depthDesc = desc;
    depthDesc.format = cpr::R_FLOAT32;
    depthDesc.renderTarget = 0;
    return depth.createWithData(depthDesc, distances.data());
  }
};

orvo::SceneRenderOptions lensOptions() {
  orvo::SceneRenderOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.depthOfFieldMode = 1;
  options.focusDistance = 1.5f;
  return options;
}

void BM_DepthOfField(benchmark::State& r_state) {
  Device device;
  if (!device.open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  {
    orvo::SmartReference<orvo::Scene> scene(new orvo::Scene(false));
    if (scene->document) scene->document->sceneUnits = 2;
    Frame frame;
    if (!frame.create()) {
      r_state.SkipWithError("the frame could not be made");
      return;
    }
    const orvo::SceneRenderOptions options = lensOptions();
    orvo::DepthOfFieldRenderer renderer(r_state.range(0) != 0);
    // The first frame compiles the shaders and pipelines.
    renderer.render(*scene, options, &frame.color, &frame.depth, &frame.output, nullptr, nullptr, 1.0f);
    cpr::Render::finish(0);
    for (auto _ : r_state) {
      renderer.render(*scene, options, &frame.color, &frame.depth, &frame.output, nullptr, nullptr, 1.0f);
      cpr::Render::finish(0);
    }
    r_state.SetLabel(renderer.vertexSprites() ? "vertex sprites, 1920 x 1080" : "geometry sprites, 1920 x 1080");
  }
  cpr::Render::finish(0);
}
BENCHMARK(BM_DepthOfField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LensFlare(benchmark::State& r_state) {
  Device device;
  if (!device.open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  {
    orvo::SmartReference<orvo::Scene> scene(new orvo::Scene(false));
    if (scene->document) scene->document->sceneUnits = 2;
    orvo::SmartReference<orvo::Light> light(new orvo::Light());
    light->lensFlare = true;
    light->transform.m[12] = 0.8f;
    light->transform.m[13] = 0.4f;
    light->transform.m[14] = -3.0f;
    scene->addLight(light.get());
    Frame frame;
    if (!frame.create()) {
      r_state.SkipWithError("the frame could not be made");
      return;
    }
    const orvo::SceneRenderOptions options = lensOptions();
    orvo::LensFlareRenderer renderer;
    cpr::Render::setOutput(&frame.output);
    renderer.render(*scene, options, &frame.depth);
    cpr::Render::finish(0);
    for (auto _ : r_state) {
      cpr::Render::setOutput(&frame.output);
      renderer.render(*scene, options, &frame.depth);
      cpr::Render::finish(0);
    }
    scene->removeLight(light.get());
    cpr::Render::setShader(nullptr);
    cpr::Render::setVertexLayout(nullptr);
    r_state.SetLabel("one light, 1920 x 1080");
  }
  cpr::Render::finish(0);
}
BENCHMARK(BM_LensFlare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor: one plain textured full-screen pass, the frame copied into a full-size target.
void BM_FullScreenPass(benchmark::State& r_state) {
  Device device;
  if (!device.open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  {
    Frame frame, copy;
    if (!frame.create() || !copy.create()) {
      r_state.SkipWithError("the frame could not be made");
      return;
    }
    cpr::Shader shader;
    const char* vertex =
        "static const float2 kCorners[3] = {float2(-1.0, -1.0), float2(3.0, -1.0), float2(-1.0, 3.0)};\n"
        "BEGIN_PARAMS INPUT_VERTEXID(vertexId) END_PARAMS { OUT_POSITION = float4(kCorners[vertexId], 0.5, 1.0); }\n";
    const char* pixel =
        "USE_TEXTURE2D(tInput);\n"
        "BEGIN_PARAMS OUTPUT_COLOR0(float4) END_PARAMS { OUT_COLOR0 = tInput.Load(int3(int2(IN_POSITION.xy), 0)); }\n";
    if (!shader.createFromSource(vertex, pixel)) {
      r_state.SkipWithError("the pass shader did not compile");
      return;
    }
    for (auto _ : r_state) {
      cpr::Render::setOutput(&copy.output);
      cpr::Render::setShader(&shader);
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setTexture("tInput", &frame.color);
      cpr::Render::draw(3);
      cpr::Render::finish(0);
    }
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
    r_state.SetLabel("textured full-screen pass, 1920 x 1080");
  }
  cpr::Render::finish(0);
}
BENCHMARK(BM_FullScreenPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
