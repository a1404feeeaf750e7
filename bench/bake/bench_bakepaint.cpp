// The Baker Map Editor's canvas stroke on the device beside a CPU floor in the same run.
//   BM_PaintStroke   one canvas stroke of 64 dabs (size 0.05, flow 0.7, sharpness 0.5) across a
//                    2048 x 2048 16-bit map on the GPU device, then its commit's read-back into
//                    the map (the work of one stroke the user paints)
//   BM_CpuDabFloor   the same 64 dabs blended texel by texel into a 16-bit array on one core
//                    with the same weight (the editor's earlier CPU painting), without a read-back
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bake/bakerpaintwindow.h"
#include "common/benchgpu.h"
#include "core/log.h"
#include "gui/fontsheets.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 2048;
constexpr int kDabs = 64;
constexpr float kSize = 0.05f, kFlow = 0.7f, kSharpness = 0.5f;
// The stroke: from (0.1, 0.2) to (0.9, 0.8), dabs a quarter of the size apart.
constexpr float kFromU = 0.1f, kFromV = 0.2f, kToU = 0.9f, kToV = 0.8f;

struct Setup {
  BenchGpu gpu;  // first: the device goes last
  SmartReference<orvo::BakerPaintWindow> window;
  bool ready = false;

  Setup() {
    if (!gpu.up) return;
    orvo::BakerPaintEntry entry;
    entry.map = new orvo::BakerPaintImageRef();
    orvo::ImageDesc desc;
    desc.width = desc.height = kSide;
    desc.format = cpr::R16;
    entry.map->image = orvo::createImage(desc);
    if (!orvo::hasLevels(entry.map->image)) return;
    std::fill_n(reinterpret_cast<uint16_t*>(entry.map->image->level(0, 0).data), size_t(kSide) * kSide, 0x8080);
    cpr::TextureDesc textureDesc;
    textureDesc.width = textureDesc.height = uint16_t(kSide);
    textureDesc.format = cpr::R16;
    textureDesc.renderTarget = 1;
    entry.texture = orvo::createTextureResource(textureDesc, orvo::duplicateImage(entry.map->image), 0);
    if (!entry.texture) return;
    window = new orvo::BakerPaintWindow();
    window->setEntries({entry});
    window->brushSize = kSize;
    window->brushFlow = kFlow;
    window->brushSharpness = kSharpness;
    window->setBrushColor(1.0f, 1.0f, 1.0f);
    ready = true;
  }
  ~Setup() {
    if (window) window->clear();
    window = nullptr;
    orvo::clearFontSheetCache();
  }
};

Setup& setup() {
  static Setup s_setup;
  return s_setup;
}

void BM_PaintStroke(benchmark::State& r_state) {
  Setup& s = setup();
  if (!s.ready) {
    r_state.SkipWithError("no GPU device");
    return;
  }
  // The segment's length gives kDabs dabs: n = 4 L / size.
  const float du = kToU - kFromU, dv = kToV - kFromV;
  const float scale = 1.001f * float(kDabs) * kSize / 4.0f / std::sqrt(du * du + dv * dv);
  for (auto _ : r_state) {
    const uint32_t dabs = s.window->paintStroke2D(kFromU + du * scale, kFromV + dv * scale, du * scale, dv * scale,
                                                  1.0f, 1.0f, 0, -1);
    if (dabs != uint32_t(kDabs)) r_state.SkipWithError("unexpected dab count");
    benchmark::DoNotOptimize(s.window->readBack());
  }
  r_state.counters["dabs/s"] = benchmark::Counter(double(kDabs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PaintStroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpuDabFloor(benchmark::State& r_state) {
  std::vector<uint16_t> map(size_t(kSide) * kSide, 0x8080);
  const float du = kToU - kFromU, dv = kToV - kFromV;
  const float scale = 1.001f * float(kDabs) * kSize / 4.0f / std::sqrt(du * du + dv * dv);
  const float strength = kFlow * kFlow, reach = 0.5f * kSize;
  for (auto _ : r_state) {
    for (int i = 1; i <= kDabs; ++i) {
      const float t = float(i) / float(kDabs);
      const float u = kFromU + du * scale * (1.0f - t), v = kFromV + dv * scale * (1.0f - t);
      const int x0 = std::max(0, int((u - reach) * kSide)), x1 = std::min(int(kSide) - 1, int((u + reach) * kSide));
      const int y0 = std::max(0, int((v - reach) * kSide)), y1 = std::min(int(kSide) - 1, int((v + reach) * kSide));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const float dx = (float(x) + 0.5f) / kSide - u, dy = (float(y) + 0.5f) / kSide - v;
          const float weight = orvo::bakerDabWeight(std::sqrt(dx * dx + dy * dy), kSize, kSharpness);
          if (!(weight > 0.0f)) continue;
          uint16_t& texel = map[size_t(y) * kSide + size_t(x)];
          const float old = float(texel) / 65535.0f;
          texel = uint16_t(std::lround((old + (1.0f - old) * weight * strength) * 65535.0f));
        }
    }
    benchmark::DoNotOptimize(map.data());
  }
  r_state.counters["dabs/s"] = benchmark::Counter(double(kDabs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CpuDabFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
