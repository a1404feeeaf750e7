// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Loading and saving a 4096 x 4096 picture as PNG, JPEG and OpenEXR through the dispatch by
// path (file system included: the save commits the file to disk). The picture is smooth colour
// with a little noise, like a photograph or a baked texture, so the compressors see realistic
// data. The files are kept in KV_BENCH_DIR (default: the system's temporary folder) so that the
// same work can be timed with other tools.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"

using namespace orvo;

namespace {

constexpr uint32_t kSize = 4096;

std::string benchPath(const char* p_name) {
  const char* dir = std::getenv("KV_BENCH_DIR");
  return std::string(dir ? dir : "/tmp") + "/kv_bench_" + p_name;
}

ImageHandle picture(uint32_t p_format) {
  static ImageHandle s_picture;
  if (!s_picture) {
    ImageDesc desc;
    desc.width = kSize;
    desc.height = kSize;
    desc.format = cpr::BGRA8;
    s_picture = createImage(desc);
    uint8_t* p = s_picture->level(0, 0).data;
    uint32_t state = 12345;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x, p += 4) {
        state = state * 1664525u + 1013904223u;
        const int noise = int(state >> 29) - 4;
        p[0] = uint8_t(std::clamp(128 + int(100 * std::sin(x * 0.003 + y * 0.001)) + noise, 0, 255));
        p[1] = uint8_t(std::clamp(int(y * 255 / kSize) + noise, 0, 255));
        p[2] = uint8_t(std::clamp(int(x * 255 / kSize) + noise, 0, 255));
        p[3] = 255;
      }
    }
  }
  return p_format == cpr::BGRA8 ? s_picture : convertImageFormat(s_picture, p_format);
}

struct Format {
  const char* file;
  uint32_t pixelFormat;
};
const Format kFormats[] = {{"picture.png", cpr::BGRA8}, {"picture.jpg", cpr::BGRA8}, {"picture.exr", cpr::RGBA_FLOAT16}};

void BM_Save(benchmark::State& r_state) {
  const Format& format = kFormats[r_state.range(0)];
  ImageHandle image = picture(format.pixelFormat);
  const std::string path = benchPath(format.file);
  for (auto _ : r_state) {
    if (!saveImageFile(image, path.c_str())) r_state.SkipWithError("save failed");
  }
  r_state.SetLabel(format.file);
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kSize * kSize);
}

void BM_Load(benchmark::State& r_state) {
  const Format& format = kFormats[r_state.range(0)];
  const std::string path = benchPath(format.file);
  if (!saveImageFile(picture(format.pixelFormat), path.c_str())) r_state.SkipWithError("save failed");
  for (auto _ : r_state) {
    ImageHandle image = loadImageFile(path.c_str(), true);
    if (!hasLevels(image)) r_state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.get());
  }
  r_state.SetLabel(format.file);
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kSize * kSize);
}

BENCHMARK(BM_Save)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setLogConsole(nullptr, false);  // the dispatch's "opening"/"writing" lines would drown the table
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
