// Connectivity maps of a 1M-vertex seamed mesh: the fused index map and the fused valence map
// of orvo::Mesh, beside meshoptimizer's shadow index buffer (positions only) on the same data.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <vector>

#include "mesh/mesh.h"

namespace {

// A height field of 944 x 944 cells cut into 16 x 16-cell charts whose border vertices are
// split (a seam around every chart), the way texture islands split a scanned mesh: about
// 1M vertices, 1.8M triangles.
orvo::SmartReference<orvo::Mesh> seamedGrid() {
  const int charts = 59, cells = 16, side = cells + 1;
  const uint32_t vertices = uint32_t(charts * charts * side * side);
  const uint32_t indices = uint32_t(charts * charts * cells * cells * 6);
  orvo::SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(orvo::MeshDesc{indices, vertices, 0, 0});
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  uint32_t* index = mesh->indices();
  uint32_t v = 0;
  for (int cy = 0; cy < charts; ++cy) {
    for (int cx = 0; cx < charts; ++cx) {
      const uint32_t base = v;
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x, ++v) {
          const float gx = float(cx * cells + x), gy = float(cy * cells + y);
          p[3 * v] = gx * 0.01f;
          p[3 * v + 1] = std::sin(gx * 0.05f) * std::cos(gy * 0.03f);
          p[3 * v + 2] = gy * 0.01f;
        }
      }
      for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
          const uint32_t a = base + y * side + x, b = a + 1, c = a + side + 1, d = a + side;
          for (uint32_t i : {a, c, b, a, d, c}) *index++ = i;
        }
      }
    }
  }
  return mesh;
}

orvo::SmartReference<orvo::Mesh>& grid() {
  static orvo::SmartReference<orvo::Mesh> mesh = seamedGrid();
  return mesh;
}

void BM_FusedAndValenceMaps(benchmark::State& state) {
  orvo::Mesh& mesh = *grid();
  for (auto _ : state) {
    mesh.fusedIndexMap.clear();
    mesh.generateFusedIndexMap(mesh.fusedIndexMap);
    mesh.generateVertexValenceMap(mesh.vertexValenceMap, true);
    benchmark::DoNotOptimize(mesh.vertexValenceMap.data());
  }
  state.counters["vertices"] = mesh.numVertices();
}
BENCHMARK(BM_FusedAndValenceMaps)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FusedIndexMapOnly(benchmark::State& state) {
  orvo::Mesh& mesh = *grid();
  std::vector<uint32_t> map;
  for (auto _ : state) {
    mesh.generateFusedIndexMap(map);
    benchmark::DoNotOptimize(map.data());
  }
}
BENCHMARK(BM_FusedIndexMapOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MeshoptShadowIndexBuffer(benchmark::State& state) {
  const orvo::Mesh& mesh = *grid();
  std::vector<uint32_t> shadow(mesh.numIndices());
  for (auto _ : state) {
    meshopt_generateShadowIndexBuffer(shadow.data(), mesh.indices(), mesh.numIndices(), mesh.attribute(orvo::MESH_ATTR_POSITION),
                                      mesh.numVertices(), 12, 12);
    benchmark::DoNotOptimize(shadow.data());
  }
}
BENCHMARK(BM_MeshoptShadowIndexBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
