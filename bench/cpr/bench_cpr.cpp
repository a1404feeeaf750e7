// The GPU library on the machine's Vulkan device (the software driver without a GPU):
// - small draws with state changes between them (blend state, a constant, the viewport), a
//   batch of 1000 recorded and run to completion per iteration: draws per second;
// - a full-screen pass of a textured quad over a 1024 x 1024 target: pixels per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "cpr/texture.h"
#include "cpr/vertexlayout.h"
#include "vulkandevice/vulkandevice.h"

namespace {

// Each benchmark opens its own Bench, draws once untimed, times draws that are each followed by a
// wait for the GPU, and closes the Bench again. open() binds everything that stays the same
// through cpr::Render, whose state is global, so the loops set only what changes. The shader's
// parameter names must match the strings used in open().
const char* kVertexSource =
    "uniform float4x4 uMatrix;"
    "BEGIN_PARAMS INPUT0(float3, inPosition) INPUT1(float2, inUV) OUTPUT0(float2, outUV) END_PARAMS"
    "{ outUV = inUV; OUT_POSITION = mul(uMatrix, float4(inPosition, 1.0)); }";
const char* kPixelSource =
    "uniform float4 uTint; USE_TEXTURE2D(tImage);"
    "BEGIN_PARAMS INPUT0(float2, inUV) OUTPUT_COLOR0(float4) END_PARAMS"
    "{ OUT_COLOR0 = uTint * texture2D(tImage, inUV); }";

// Device, target and drawing objects shared by the benchmarks.
struct Bench {
  platform::VulkanDevice device;
  cpr::Texture color, image;
  cpr::Output output;
  cpr::Shader shader;
  cpr::Buffer vertices;
  cpr::VertexLayout layout;
  // The first state keeps the default description; the second blends by source alpha.
  cpr::BlendState blend[2];
  cpr::RasterState raster;
  cpr::DepthStencilState depth;
  uint16_t tint = 0;
  uint32_t size = 0;

  // Stops with false at the first step that fails, and the benchmarks then report an error instead
  // of timing. After success the output, shader, layout, texture and matrix are bound and ready
  // for draw(6).
  bool open(uint32_t p_size) {
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return false;
    size = p_size;
    cpr::TextureDesc desc;
    desc.width = desc.height = uint16_t(p_size);
    desc.renderTarget = 1;
    if (!color.create(desc, nullptr, 0) || !output.createFromTexture(&color, nullptr)) return false;
    std::vector<uint32_t> texels(64 * 64);
    // The product wraps at 32 bits and its top 24 bits become the colour under an opaque alpha: i
    // = 1 gives 0xFF9E3779. Neighbouring texels therefore differ strongly.
    for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    cpr::TextureDesc imageDesc;
    imageDesc.width = imageDesc.height = 64;
    if (!image.createWithData(imageDesc, texels.data())) return false;
    if (!shader.createFromSource(kVertexSource, kPixelSource)) return false;
    // Two triangles of three vertices, each vertex a position of three floats and a texture
    // coordinate of two. Positions are already in clip space, which is why the matrix is the
    // identity; v runs from 1 at y = -1 to 0 at y = 1.
    const float quad[] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0,
                          -1, -1, 0, 0, 1, 1, 1,  0, 1, 0, -1, 1, 0, 0, 0};
    cpr::BufferDesc bufferDesc;
    bufferDesc.size = sizeof(quad);
    bufferDesc.data = quad;
    if (!vertices.create(bufferDesc)) return false;
    cpr::VertexLayoutDesc layoutDesc;
    layoutDesc.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
    layoutDesc.add(1, cpr::ATTRIB_FORMAT_FLOAT2, 0);
    const cpr::Buffer* buffers[] = {&vertices};
    if (!layout.create(layoutDesc, &shader, nullptr, buffers, 1)) return false;
    cpr::BlendStateDesc blendDesc;
    if (!blend[0].create(blendDesc)) return false;
    blendDesc.blendEnable = 1;
    blendDesc.srcColor = cpr::BLEND_SRC_ALPHA;
    blendDesc.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
    if (!blend[1].create(blendDesc)) return false;
    cpr::RasterStateDesc rasterDesc;
    // Without culling, the quad is drawn whatever its winding.
    rasterDesc.cullMode = cpr::CULL_NONE;
    cpr::DepthStencilStateDesc depthDesc;
    depthDesc.depthTest = 0;
    if (!raster.create(rasterDesc) || !depth.create(depthDesc)) return false;

    cpr::Render::setOutput(&output);
    cpr::Render::setShader(&shader);
    cpr::Render::setVertexLayout(&layout);
    cpr::Render::setRasterState(&raster);
    cpr::Render::setDepthStencilState(&depth);
    cpr::Render::setTexture("tImage", &image);
    float identity[16];
    cpr::Mat::identity(identity);
    cpr::Render::setMatrix("uMatrix", identity);
    // The parameter is looked up once here, so the draw loop can set the tint by index rather than
    // by name.
    tint = shader.findParameter("uTint");
    return true;
  }

  // The order matters: the objects are unbound, the queue is drained so that no pending work still
  // uses them, and the device goes last because the others were made on it.
  void close() {
    cpr::Render::setShader(nullptr);
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setOutput(nullptr);
    cpr::Render::finish(0);
    layout.destroy();
    vertices.destroy();
    shader.destroy();
    output.destroy();
    color.destroy();
    image.destroy();
    for (cpr::BlendState& state : blend) state.destroy();
    raster.destroy();
    depth.destroy();
    platform::destroyGraphicsDevice(device);
  }
};

void BM_SmallDrawsWithStateChanges(benchmark::State& r_state) {
  Bench bench;
  if (!bench.open(256)) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  constexpr int kBatch = 1000;
  auto batch = [&] {
    for (int i = 0; i < kBatch; ++i) {
      // 8 x 8 pixel squares over the target, each with its own state.
      cpr::Render::setBlendState(&bench.blend[i & 1]);
      const float tint[4] = {float(i % 7) / 7.0f, float(i % 5) / 5.0f, float(i % 3) / 3.0f, 0.75f};
      cpr::Render::setVec4ArrayAt(bench.tint, tint, 1);
      // The 256-pixel target holds 32 squares a row: i = 100 is drawn at x = 32, y = 24. The last
      // square, i = 999, is in row 31, so squares within a batch do not overlap.
      cpr::Render::setViewport(cpr::Rect{(i % 32) * 8, (i / 32 % 32) * 8, 8, 8});
      cpr::Render::draw(6);
    }
    // Waiting here makes the measured time cover the execution of the batch and not just its
    // recording.
    cpr::Render::finish(0);
  };
  batch();  // pipelines made before timing
  for (auto _ : r_state) batch();
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kBatch);
  r_state.SetLabel("draws");
  bench.close();
}
// Wall time is used because the CPU time of this thread would miss time spent waiting for the
// device.
BENCHMARK(BM_SmallDrawsWithStateChanges)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScreenPass(benchmark::State& r_state) {
  Bench bench;
  const uint32_t size = 1024;
  if (!bench.open(size)) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  const float white[4] = {1, 1, 1, 1};
  cpr::Render::setVec4ArrayAt(bench.tint, white, 1);
  cpr::Render::setBlendState(&bench.blend[1]);
  // One untimed draw with the same state as the timed ones keeps first-use work, such as making
  // the pipeline, out of the measurement.
  cpr::Render::draw(6);
  cpr::Render::finish(0);
  for (auto _ : r_state) {
    cpr::Render::draw(6);
    cpr::Render::finish(0);
  }
  // Each iteration counts 1024 * 1024 = 1,048,576 items, so the reported rate is pixels per
  // second.
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * size * size);
  r_state.SetLabel("pixels, 1024 x 1024 textured and blended");
  bench.close();
}
BENCHMARK(BM_FullScreenPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
