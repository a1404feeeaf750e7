// The per-material split of a layered PSD bake beside a copy floor in the same run.
//   BM_SplitTile/N    one 2048 x 2048 BGRA8 tile whose texels carry N source indices in
//                     vertical stripes, split into N material tiles (new tiles each run)
//   BM_CopyFloor      the same tile copied once into a new image: the least a split that
//                     moves every covered texel costs
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bake/bakerpassmaterial.h"

namespace {

constexpr uint32_t kSide = 2048;

orvo::ImageHandle stripedTile(uint32_t p_sources) {
  orvo::ImageDesc desc;
  desc.width = desc.height = kSide;
  orvo::ImageHandle image = orvo::createImage(desc);
  uint8_t* data = image->level(0, 0).data;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* t = data + (size_t(y) * kSide + x) * 4;
      t[0] = uint8_t(x);
      t[1] = uint8_t(y);
      t[2] = 128;
      t[3] = uint8_t(1 + x * p_sources / kSide);
    }
  return image;
}

void BM_SplitTile(benchmark::State& r_state) {
  const uint32_t sources = uint32_t(r_state.range(0));
  orvo::ImageHandle tile = stripedTile(sources);
  // The keys are only compared: distinct addresses stand for distinct materials.
  std::vector<char> storage(sources);
  std::vector<const orvo::MaterialResource*> keys;
  for (uint32_t s = 0; s < sources; ++s) keys.push_back(reinterpret_cast<const orvo::MaterialResource*>(&storage[s]));
  for (auto _ : r_state) {
    orvo::MaterialTileMap tiles;
    bool overflowed = false;
    benchmark::DoNotOptimize(orvo::splitTileByIndex(*tile, 1, keys, tiles, overflowed));
    benchmark::DoNotOptimize(tiles.size());
  }
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_SplitTile)->Arg(16)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_CopyFloor(benchmark::State& r_state) {
  orvo::ImageHandle tile = stripedTile(16);
  for (auto _ : r_state) {
    orvo::ImageHandle copy = orvo::createImage(tile->desc());
    std::memcpy(copy->level(0, 0).data, tile->level(0, 0).data, tile->level(0, 0).byteSize);
    benchmark::DoNotOptimize(copy->level(0, 0).data);
  }
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
