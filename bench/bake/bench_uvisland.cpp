// The UV island pass's graph beside a floor in the same run:
//   BM_UVIslandGraph   weld, edges, triangles and flood fill of a 1M-triangle grid layout
//                      (one island, 708 x 708 quads), as the pass builds it before its tiles
//   BM_SortWeldFloor   the least any exact weld does: sorting the same 3M corner coordinates
//                      and dropping repeats
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "bake/bakerpassuvisland.h"

namespace {

constexpr uint32_t kQuads = 708;

struct Layout {
  std::vector<float> uv;
  std::vector<uint32_t> indices;
};

const Layout& layout() {
  static Layout s_layout = [] {
    Layout l;
    for (uint32_t j = 0; j <= kQuads; ++j)
      for (uint32_t i = 0; i <= kQuads; ++i) l.uv.insert(l.uv.end(), {float(i) / kQuads, float(j) / kQuads});
    for (uint32_t j = 0; j < kQuads; ++j)
      for (uint32_t i = 0; i < kQuads; ++i) {
        const uint32_t a = j * (kQuads + 1) + i, b = a + 1, c = a + kQuads + 1, d = c + 1;
        l.indices.insert(l.indices.end(), {a, b, d, a, d, c});
      }
    return l;
  }();
  return s_layout;
}

void BM_UVIslandGraph(benchmark::State& r_state) {
  const Layout& l = layout();
  for (auto _ : r_state) {
    orvo::BakerPassUVIsland pass;
    pass.addTriangles(l.uv.data(), uint32_t(l.uv.size() / 2), l.indices.data(), 0, uint32_t(l.indices.size()));
    pass.findIslands();
    benchmark::DoNotOptimize(pass.islands.size());
  }
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * int64_t(l.indices.size() / 3));
}
BENCHMARK(BM_UVIslandGraph)->Unit(benchmark::kMillisecond);

void BM_SortWeldFloor(benchmark::State& r_state) {
  const Layout& l = layout();
  std::vector<std::pair<float, float>> corners(l.indices.size());
  for (auto _ : r_state) {
    for (size_t k = 0; k < l.indices.size(); ++k) corners[k] = {l.uv[2 * l.indices[k]], l.uv[2 * l.indices[k] + 1]};
    std::sort(corners.begin(), corners.end());
    benchmark::DoNotOptimize(std::unique(corners.begin(), corners.end()) - corners.begin());
  }
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * int64_t(l.indices.size() / 3));
}
BENCHMARK(BM_SortWeldFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
