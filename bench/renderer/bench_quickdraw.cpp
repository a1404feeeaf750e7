// The overlay drawer's cost per frame on the machine's Vulkan device (the software driver
// without a GPU), into a 256 x 256 BGRA8 target:
// - QuickDraw: 2,000 lines (one Lines batch) and 2,000 points (one Points batch), each
//   primitive one small draw with its data in shader parameters; the lines are short pieces
//   (about 7 pixels long, 2 wide) like the segments of a gizmo's circles, so that both sides
//   cover about as many pixels and the comparison measures the drawer, not the rasteriser;
// - the floor: the same 4,000 draws made directly through cpr with the point program, one
//   parameter change and a 6-vertex draw each.
// Each iteration ends with Render::finish, so the GPU work is inside the measured time.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/log.h"
#include "gui/fontsheets.h"
#include "renderer/quickdraw.h"
#include "resource/resource.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "cpr/texture.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr int kPrimitives = 2000;

struct Device {
  platform::VulkanDevice device;
  cpr::Texture color;
  cpr::Output output;
  bool open = false;
  Device() {
    platform::VulkanDeviceOptions options;
    open = platform::createGraphicsDevice(options, device);
    if (!open) return;
    cpr::TextureDesc desc;
    desc.width = desc.height = 256;
    desc.renderTarget = 1;
    open = color.create(desc, nullptr, 0) && output.createFromTexture(&color, nullptr);
    if (open) cpr::Render::setOutput(&output);
  }
  ~Device() {
    cpr::Render::setOutput(nullptr);
    orvo::QuickDraw::releaseSharedObjects();
    orvo::clearFontSheetCache();
    orvo::releaseAllResources();
    output.destroy();
    color.destroy();
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(device);
  }
};

// Made in main before the benchmarks run and destroyed after them, while the drawer's shared
// objects still exist.
Device* g_device = nullptr;

Device& device() { return *g_device; }

// The first draws compile the programs and build their pipelines; that is not per-frame cost.
void warmUp() {
  orvo::QuickDraw drawer(orvo::QuickDraw::Pixels);
  for (int32_t mode : {orvo::QuickDraw::Lines, orvo::QuickDraw::Points}) {
    drawer.begin(mode);
    drawer.addVertex(1.0f, 1.0f, 0.0f);
    drawer.addVertex(9.0f, 9.0f, 0.0f);
    drawer.end();
  }
  cpr::Render::finish(0);
}

float coordinate(int p_index, int p_salt) {
  return static_cast<float>((p_index * 37 + p_salt * 11) % 250) + 3.0f;
}

void BM_QuickDrawLinesAndPoints(benchmark::State& r_state) {
  if (!device().open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  const bool lines = r_state.range(0) != 2, points = r_state.range(0) != 1;
  for (auto _ : r_state) {
    orvo::QuickDraw drawer(orvo::QuickDraw::Pixels);
    drawer.setColor(1.0f, 0.5f, 0.0f, 1.0f);
    if (lines) {
      drawer.begin(orvo::QuickDraw::Lines);
      for (int i = 0; i < kPrimitives; ++i) {
        drawer.addVertex(coordinate(i, 0), coordinate(i, 1), 0.0f);
        drawer.addVertex(coordinate(i, 0) + 6.0f, coordinate(i, 1) + 4.0f, 0.0f);
      }
      drawer.end();
    }
    if (points) {
      drawer.begin(orvo::QuickDraw::Points);
      for (int i = 0; i < kPrimitives; ++i) drawer.addVertex(coordinate(i, 4), coordinate(i, 5), 0.0f);
      drawer.end();
    }
    cpr::Render::finish(0);
  }
  r_state.SetLabel(lines && points ? "2,000 lines + 2,000 points" : lines ? "2,000 lines" : "2,000 points");
}
// 0 both (the frame), 1 the lines alone, 2 the points alone.
BENCHMARK(BM_QuickDrawLinesAndPoints)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainDraws(benchmark::State& r_state) {
  if (!device().open) {
    r_state.SkipWithError("no usable Vulkan device");
    return;
  }
  orvo::SmartReference<orvo::ShaderResource> program = orvo::QuickDraw::getShader(0, "");
  if (!program || !program->waitForShader()) {
    r_state.SkipWithError("the point program does not build");
    return;
  }
  cpr::Shader& shader = program->shader();
  cpr::Render::setShader(&shader);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  const uint16_t point = shader.findParameter("uP");
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  cpr::Render::setMatrix("uModelMatrix", identity);
  cpr::Render::setMatrix("uViewProjectionMatrix", identity);
  cpr::Render::setMatrix("uRasterTransform", identity);
  const int32_t rect[4] = {0, 0, 256, 256};
  cpr::Render::setInt4Array("uViewRect", rect, 1);
  cpr::Render::setFloat("uPointSize", 2.0f);
  const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  cpr::Render::setVec4Array("uColor", color, 1);
  for (auto _ : r_state) {
    for (int i = 0; i < 2 * kPrimitives; ++i) {
      const float p[3] = {coordinate(i, 0) / 128.0f - 1.0f, coordinate(i, 1) / 128.0f - 1.0f, 0.0f};
      cpr::Render::setVec3ArrayAt(point, p, 1);
      cpr::Render::draw(6);
    }
    cpr::Render::finish(0);
  }
  cpr::Render::setShader(nullptr);
  r_state.SetLabel("4,000 draws, one parameter each");
}
BENCHMARK(BM_PlainDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int p_argc, char** p_argv) {
  // Standard output carries the benchmark report (JSON with --benchmark_format=json): the
  // log's console lines go to standard error.
  orvo::setLogConsole(stderr, false);
  benchmark::Initialize(&p_argc, p_argv);
  g_device = new Device;
  if (g_device->open) warmUp();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete g_device;
  return 0;
}
