// Filling one 2048 x 2048 channel of a material surface from a texture (the surface's fill
// shader with the channel's adjustments, MaterialSurface::fillChannel), against the floor: a
// plain textured full-target draw of the same texture into a target of the same size on the
// same device ("data/shader/paint/layer/layerrendercopy.vert" with the one-sample
// "data/shader/editor/strokecomposite.frag"). Each iteration waits for the GPU.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "image/image.h"
#include "material/materialsurface.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

// Fills one channel of a material surface from a generated texture and compares that with a
// three-vertex draw into the same target. Opening the static Bench does all the preparation,
// including a first fill that creates the target, so neither loop pays for it. Both benchmarks
// then overwrite that target, and they share the source texture and the device.
constexpr int kSize = 2048;

struct Bench {
  // Declared first and therefore destroyed last, after the textures, shader and output that were
  // made on it.
  platform::VulkanDevice device;
  orvo::SmartReference<orvo::TextureResource> source;
  orvo::SmartReference<orvo::TextureResource> target;
  orvo::SmartReference<orvo::ShaderResource> plain;
  std::unique_ptr<orvo::MaterialSurface> surface;
  cpr::Output output;
  bool ready = false;

  bool open() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return false;
    orvo::ImageDesc desc;
    desc.width = desc.height = kSize;
    orvo::ImageHandle image = orvo::createImage(desc);
    if (!image) return false;
    uint8_t* texels = image->level(0, 0).data;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Four bytes per texel. At x = 300, y = 5 the offset is 42160 and the colour bytes are 44,
        // 5 and 41, since the casts keep only the low eight bits.
        uint8_t* t = texels + (size_t(y) * kSize + x) * 4;
        t[0] = uint8_t(x), t[1] = uint8_t(y), t[2] = uint8_t(x ^ y), t[3] = 255;
      }
    cpr::TextureDesc textureDesc;
    textureDesc.width = textureDesc.height = kSize;
    source = orvo::createTextureResource(textureDesc, image, 0);
    surface = std::make_unique<orvo::MaterialSurface>();
    surface->setChannelTexture(2, source);
    // Set on the channel that is filled, so the adjustment is in place for the first fill and the
    // timed ones.
    surface->channels[2].setContrast(1.5f);
    // The target is still null here and the fill supplies it. This has to come before the output
    // below is created from the target's texture.
    if (!source || !surface->fillChannel(2, target, orvo::FillSwitches(), kSize)) return false;
    plain = orvo::getShaderResource("data/shader/paint/layer/layerrendercopy.vert",
                                    "data/shader/editor/strokecomposite.frag");
    // Waiting here keeps the shader's preparation out of the timed loop.
    if (!plain || !plain->waitForShader() || !output.createFromTexture(&target->texture(), nullptr)) return false;
    ready = true;
    return true;
  }
};

Bench& bench() {
  static Bench s_bench;
  static bool s_opened = s_bench.open();
  (void)s_opened;
  return s_bench;
}

void BM_SurfaceFillChannel2048(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or fill shader");
    return;
  }
  const orvo::FillSwitches switches;
  for (auto _ : p_state) {
    benchmark::DoNotOptimize(b.surface->fillChannel(2, b.target, switches, kSize));
    cpr::Render::finish(0);
  }
}

void BM_PlainTexturedQuad2048(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or fill shader");
    return;
  }
  for (auto _ : p_state) {
    // Remembered and put back after the draw, so an iteration leaves the current output as it
    // found it.
    cpr::Output* previous = cpr::Render::getOutput();
    cpr::Render::setOutput(&b.output);
    cpr::Render::setShader(&b.plain->shader());
    cpr::Render::setTexture("tInput", &b.source->texture());
    // No vertex layout is set, so the vertex shader gets no attributes and has to derive its three
    // corners by itself.
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::draw(3);
    cpr::Render::setOutput(previous);
    cpr::Render::finish(0);
  }
}

BENCHMARK(BM_SurfaceFillChannel2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTexturedQuad2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
