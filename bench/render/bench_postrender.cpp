// The post-processing renderer at 1920 x 1080 on the machine's Vulkan device (the software
// driver without a GPU), beside its floor, one plain full-screen textured pass of the same size
// in the same run:
// - BM_PlainPass: the plain copy shader over the whole frame (the least any post pass costs);
// - BM_PostRender/0: bloom, curves, sharpening, vignette, film grain with dirt and dither;
// - BM_PostRender/1: the same with clarity 0.5 (the local Laplacian filter).
// Each iteration waits for the GPU, so the times are whole frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/log.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "cpr/vertexlayout.h"
#include "render/posteffect.h"
#include "render/postrender.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr uint16_t kWidth = 1920, kHeight = 1080;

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
    if (!open) return;
    orvo::releaseAllResources();
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(device);
  }
};

// An HDR input (a soft gradient with texture) and an 8-bit sRGB picture as the output.
struct Frame {
  cpr::Texture input, picture;
  cpr::Output output;
  bool valid = false;
  Frame() {
    std::vector<uint16_t> texels(size_t(kWidth) * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        // Half floats between 0.25 and 2 (exponents 13 to 16), varying with position.
        const uint16_t value = uint16_t(0x3400 + ((x * 7 + y * 13) % 0x1000));
        for (int c = 0; c < 3; ++c) texels[(size_t(y) * kWidth + x) * 4 + c] = value;
        texels[(size_t(y) * kWidth + x) * 4 + 3] = 0x3C00;
      }
    cpr::TextureDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = cpr::RGBA_FLOAT16;
    desc.renderTarget = 1;
    desc.loadStore = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
    cpr::TextureDesc pictureDesc = desc;
    pictureDesc.format = cpr::BGRA8;
    pictureDesc.sRGB = 1;
    pictureDesc.loadStore = 0;
    valid = input.createWithData(desc, texels.data()) && picture.createWithData(pictureDesc, nullptr) &&
            output.createFromTexture(&picture, nullptr);
  }
};

void BM_PlainPass(benchmark::State& r_state) {
  Device device;
  if (!device.open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  {
    Frame frame;
    orvo::SmartReference<orvo::ShaderResource> shader =
        orvo::getShaderResource("data/shader/post/post.vert", "data/shader/post/simpleBlit.frag");
    if (!frame.valid || !shader || !shader->waitForShader()) {
      r_state.SkipWithError("cannot set up the plain pass");
      return;
    }
    const float corners[6] = {0, 1, 3, 1, 2, 3};
    cpr::BufferDesc bufferDesc;
    bufferDesc.size = sizeof(corners);
    bufferDesc.data = corners;
    cpr::Buffer buffer;
    buffer.create(bufferDesc);
    cpr::VertexLayoutDesc layoutDesc;
    layoutDesc.add(0, cpr::ATTRIB_FORMAT_FLOAT, 0);
    cpr::VertexLayout layout;
    layout.createFromVertexBuffer(layoutDesc, &shader->shader(), &buffer);
    const float positions[16] = {-1, -1, 0.5f, 1, 1, -1, 0.5f, 1, 1, 1, 0.5f, 1, -1, 1, 0.5f, 1};
    const float texCoords[16] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
    auto draw = [&]() {
      cpr::Render::setOutput(&frame.output);
      cpr::Render::setShader(&shader->shader());
      cpr::Render::setTexture("tInput", &frame.input);
      cpr::Render::setVec4Array("uPositions", positions, 4);
      cpr::Render::setVec4Array("uTexCoords", texCoords, 4);
      cpr::Render::setVertexLayout(&layout);
      cpr::Render::setPrimitive(0);
      cpr::Render::draw(6);
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setOutput(nullptr);
      cpr::Render::finish(0);
    };
    draw();  // creates the pipeline
    for (auto _ : r_state) draw();
  }
  r_state.SetLabel("one full-screen textured pass, 1920 x 1080");
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PostRender(benchmark::State& r_state) {
  Device device;
  if (!device.open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  {
    Frame frame;
    if (!frame.valid) {
      r_state.SkipWithError("cannot create the frame");
      return;
    }
    orvo::PostEffect effect;
    effect.fromString(
        "bloomColor 1 0.9 0.8 0.5\nsharpen 0.4\nvignette 0 0 0 0.4\nfilmGrainMode 1\nfilmGrainDirtIntensity 0.5\n"
        "*colorCurve @Spline h 0 0 0 h 0.5 0.6 0 h 1 1 0 @EndSpline\n");
    effect.filmGrainSeed = 7;
    if (r_state.range(0) != 0) effect.clarity = 0.5f;
    orvo::SmartReference<orvo::PostRender> post(new orvo::PostRender());
    orvo::PostRenderParams params;
    params.input = &frame.input;
    params.output = &frame.output;
    params.rect[2] = kWidth;
    params.rect[3] = kHeight;
    params.dither = true;
    post->render(params, effect);  // compiles the shaders and pipelines
    cpr::Render::finish(0);
    for (auto _ : r_state) {
      post->render(params, effect);
      cpr::Render::finish(0);
    }
  }
  r_state.SetLabel(r_state.range(0) != 0 ? "all steps and clarity 0.5, 1920 x 1080"
                                         : "bloom, curves, sharpen, vignette, grain, dither, 1920 x 1080");
}
BENCHMARK(BM_PostRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

}  // namespace

BENCHMARK_MAIN();
