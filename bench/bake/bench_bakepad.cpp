// Edge padding of a finished map on the device beside the whole-map steps in the same run.
//   BM_PadOutput/0       BakeExecutor::padOutput, 32 texels (moderate padding at 2048), on a
//                        2048 x 2048 16-bit map covered everywhere (the surveyed blocks leave
//                        nothing to draw)
//   BM_PadOutput/1       the same on a map of 8 x 8 islands covering about 40 % of it
//   BM_WholeMapSteps/0,1 the peer: the same padding step drawn over the whole map 32 times,
//                        ping-pong through a second texture (the padding's earlier form)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bake/bakeexecutor.h"
#include "common/benchgpu.h"
#include "core/log.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr uint32_t kSide = 2048;
constexpr int32_t kPadding = 32;

// The map's texels: every one covered, or 8 x 8 islands of 160 x 160 texels.
std::vector<uint16_t> mapTexels(bool p_islands) {
  std::vector<uint16_t> texels(size_t(kSide) * kSide * 4, 0);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const bool covered = !p_islands || (x % 256 < 160 && y % 256 < 160);
      if (!covered) continue;
      uint16_t* t = &texels[(size_t(y) * kSide + x) * 4];
      t[0] = uint16_t(x * 31), t[1] = uint16_t(y * 31), t[2] = 32768, t[3] = 65535;
    }
  }
  return texels;
}

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  std::unique_ptr<orvo::BakeExecutor> executor;
  orvo::SmartReference<orvo::ShaderResource> padShader;
  std::vector<uint16_t> maps[2];
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    executor = std::make_unique<orvo::BakeExecutor>();
    padShader = orvo::getShaderResource("data/shader/bake/pad.vert", "data/shader/bake/pad.frag");
    maps[0] = mapTexels(false);
    maps[1] = mapTexels(true);
    ready = padShader && padShader->waitForShader();
  }
  ~Setup() {
    executor.reset();
    padShader = nullptr;
  }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

bool makeMap(const std::vector<uint16_t>& p_texels, cpr::Texture& r_texture, cpr::Output& r_output) {
  cpr::TextureDesc desc;
  desc.width = desc.height = uint16_t(kSide);
  desc.format = cpr::RGBA16;
  desc.renderTarget = 1;
  return r_texture.createWithData(desc, p_texels.data()) && r_output.createFromTexture(&r_texture, nullptr);
}

void BM_PadOutput(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  for (auto _ : r_state) {
    r_state.PauseTiming();
    cpr::Texture texture;
    cpr::Output output;
    if (!makeMap(s.maps[r_state.range(0)], texture, output)) r_state.SkipWithError("no map texture");
    cpr::Render::finish();
    r_state.ResumeTiming();
    s.executor->padOutput(output, kPadding);
    cpr::Render::finish();
  }
}
BENCHMARK(BM_PadOutput)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WholeMapSteps(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  cpr::DepthStencilStateDesc noDepth;
  noDepth.depthTest = 0;
  noDepth.depthWrite = 0;
  cpr::DepthStencilState depthState;
  depthState.create(noDepth);
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  cpr::RasterState rasterState;
  rasterState.create(raster);
  for (auto _ : r_state) {
    r_state.PauseTiming();
    cpr::Texture map, other;
    cpr::Output mapOutput, otherOutput;
    if (!makeMap(s.maps[r_state.range(0)], map, mapOutput) || !makeMap(s.maps[0], other, otherOutput))
      r_state.SkipWithError("no map texture");
    cpr::Render::finish();
    r_state.ResumeTiming();
    cpr::Render::pushDepthStencilState(&depthState);
    cpr::Render::pushRasterState(&rasterState);
    const cpr::Rect whole{0, 0, int32_t(kSide), int32_t(kSide)};
    const float pixel[2] = {1.0f / float(kSide), 1.0f / float(kSide)};
    for (int32_t j = 0; j < kPadding; ++j) {
      if (j % 32 == 0) cpr::Render::flush();
      const bool even = j % 2 == 0;
      cpr::Render::setOutput(even ? &otherOutput : &mapOutput);
      cpr::Render::setViewport(whole);
      cpr::Render::setScissor(whole);
      cpr::Render::setShader(&s.padShader->shader());
      cpr::Render::setVec2Array("uPixelSize", pixel, 1);
      cpr::Render::setTexture("tInput", even ? &map : &other);
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::draw(3);
    }
    cpr::Render::setOutput(nullptr);
    cpr::Render::popRasterState();
    cpr::Render::popDepthStencilState();
    cpr::Render::finish();
  }
}
BENCHMARK(BM_WholeMapSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
