// The web-viewer package's texture work on the CPU, per material at W = 1024, against floors:
//   BM_PackAtlas        packExtrasAtlas of three 1024 x 1024 maps into a 2 x 2 atlas (bilinear
//                       resampling into the padded cells)
//   BM_AtlasCopyFloor   the same three maps copied row by row into the cells of a white atlas,
//                       without resampling: the least any packer of these cells can cost
//   BM_TextureHash      the FNV-1 texel hash of one 1024 x 1024 map (the package's sharing table)
//   BM_HashReadFloor    summing the same bytes 64 bits at a time: the read the hash cannot avoid
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "cpr/pixelformat.h"
#include "export/viewertextures.h"

namespace {

using namespace orvo;

constexpr uint32_t kSide = 1024;

ImageHandle noiseMap(uint32_t p_seed) {
  ImageDesc desc;
  desc.width = kSide;
  desc.height = kSide;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  std::mt19937 random(p_seed);
  uint8_t* data = image->level(0, 0).data;
  for (size_t i = 0; i < size_t(kSide) * kSide * 4; ++i) data[i] = uint8_t(random());
  return image;
}

std::vector<ViewerExtraMap>& maps() {
  static std::vector<ViewerExtraMap> list = [] {
    std::vector<ViewerExtraMap> out(3);
    for (uint32_t i = 0; i < 3; ++i) out[i].image = noiseMap(i + 1);
    return out;
  }();
  return list;
}

void BM_PackAtlas(benchmark::State& r_state) {
  for (auto _ : r_state) {
    ImageHandle atlas = ViewerExport::packExtrasAtlas(maps(), kSide);
    benchmark::DoNotOptimize(atlas.get());
  }
}
BENCHMARK(BM_PackAtlas)->Unit(benchmark::kMillisecond);

void BM_AtlasCopyFloor(benchmark::State& r_state) {
  const uint32_t cell = kSide / 2;
  std::vector<uint8_t> atlas(size_t(kSide) * kSide * 4);
  for (auto _ : r_state) {
    std::memset(atlas.data(), 255, atlas.size());
    for (uint32_t i = 0; i < 3; ++i) {
      const uint8_t* source = maps()[i].image->level(0, 0).data;
      const uint32_t x0 = cell * (i % 2), y0 = cell * (i / 2);
      for (uint32_t y = 0; y < cell; ++y)
        std::memcpy(&atlas[(size_t(y0 + y) * kSide + x0) * 4], source + size_t(y) * 2 * kSide * 4, cell * 4);
    }
    benchmark::DoNotOptimize(atlas.data());
  }
}
BENCHMARK(BM_AtlasCopyFloor)->Unit(benchmark::kMillisecond);

void BM_TextureHash(benchmark::State& r_state) {
  const uint8_t* data = maps()[0].image->level(0, 0).data;
  for (auto _ : r_state) benchmark::DoNotOptimize(ViewerExport::fnv1Hash(data, size_t(kSide) * kSide * 4));
}
BENCHMARK(BM_TextureHash)->Unit(benchmark::kMillisecond);

void BM_HashReadFloor(benchmark::State& r_state) {
  const uint8_t* data = maps()[0].image->level(0, 0).data;
  for (auto _ : r_state) {
    uint64_t sum = 0;
    for (size_t i = 0; i < size_t(kSide) * kSide * 4; i += 8) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      sum += word;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_HashReadFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
