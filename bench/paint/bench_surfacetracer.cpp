// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// All neighbours of a 1M-triangle grid whose 16 x 16-cell charts have their border vertices
// split (a texture seam round every chart): SurfaceTracer::getTriangleNeighbours for every
// triangle on a fresh tracer and with the mesh's connectivity maps dropped first (so each run
// builds everything it uses), beside the floor of a plain sorted-edge-key adjacency of the same
// mesh: positions welded by sorting, one 64-bit key per edge, the keys sorted and equal keys
// paired. Both cases count the neighbour pairs they found.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/mesh.h"
#include "paint/surfacetracer.h"

namespace {

orvo::SmartReference<orvo::Mesh> seamSplitGrid() {
  const int charts = 45, cells = 16, side = cells + 1;
  const uint32_t vertices = uint32_t(charts * charts * side * side);
  const uint32_t indices = uint32_t(charts * charts * cells * cells * 6);
  orvo::MeshDesc desc;
  desc.numVertices = vertices;
  desc.numIndices = indices;
  orvo::SmartReference<orvo::Mesh> mesh(new orvo::Mesh(desc));
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  uint32_t* index = mesh->indices();
  uint32_t v = 0;
  size_t i = 0;
  for (int cy = 0; cy < charts; ++cy)
    for (int cx = 0; cx < charts; ++cx) {
      const uint32_t base = v;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x, ++v) {
          p[3 * v] = float(cx * cells + x) * 0.01f;
          p[3 * v + 1] = float(cy * cells + y) * 0.01f;
          p[3 * v + 2] = 0.0f;
        }
      for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
          const uint32_t a = base + uint32_t(y * side + x), b = a + 1, c = a + uint32_t(side) + 1, d = a + uint32_t(side);
          const uint32_t tri[6] = {a, b, c, a, c, d};
          for (uint32_t k : tri) index[i++] = k;
        }
    }
  return mesh;
}

const orvo::SmartReference<orvo::Mesh>& grid() {
  static const orvo::SmartReference<orvo::Mesh> mesh = seamSplitGrid();
  return mesh;
}

void BM_TracerNeighbours(benchmark::State& r_state) {
  orvo::SmartReference<orvo::Mesh> mesh = grid();
  uint64_t pairs = 0;
  for (auto _ : r_state) {
    mesh->fusedIndexMap.clear();
    mesh->vertexValenceMap.clear();
    orvo::SurfaceTracer tracer;
    tracer.setMesh(mesh);
    pairs = 0;
    orvo::TriangleNeighbours n;
    for (uint32_t t = 0; t < mesh->numTriangles(); ++t) {
      tracer.getTriangleNeighbours(t, n);
      pairs += uint64_t(n.neighbour[0] >= 0) + uint64_t(n.neighbour[1] >= 0) + uint64_t(n.neighbour[2] >= 0);
    }
    benchmark::DoNotOptimize(pairs);
  }
  r_state.counters["triangles"] = double(mesh->numTriangles());
  r_state.counters["neighbourEdges"] = double(pairs);
}

void BM_SortedEdgeKeys(benchmark::State& r_state) {
  const orvo::SmartReference<orvo::Mesh>& mesh = grid();
  const float* p = mesh->attribute(orvo::MESH_ATTR_POSITION);
  const uint32_t* index = mesh->indices();
  const uint32_t vertices = mesh->numVertices(), triangles = mesh->numTriangles();
  uint64_t pairs = 0;
  for (auto _ : r_state) {
    // Weld by exact position: sort vertex numbers by their coordinates' bits.
    std::vector<uint32_t> order(vertices);
    for (uint32_t v = 0; v < vertices; ++v) order[v] = v;
    auto bits = [&](uint32_t v, int k) {
      uint32_t b;
      std::memcpy(&b, p + 3 * size_t(v) + k, 4);
      return b;
    };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      for (int k = 0; k < 3; ++k)
        if (bits(a, k) != bits(b, k)) return bits(a, k) < bits(b, k);
      return a < b;
    });
    std::vector<uint32_t> rep(vertices);
    uint32_t group = 0;
    for (uint32_t i = 0; i < vertices; ++i) {
      if (i > 0 && std::memcmp(p + 3 * size_t(order[i]), p + 3 * size_t(order[i - 1]), 12) != 0) ++group;
      rep[order[i]] = group;
    }
    // One key per directed edge: the smaller and larger welded corner, then the edge slot.
    struct Edge {
      uint64_t key;
      uint32_t slot;
    };
    std::vector<Edge> edges(size_t(triangles) * 3);
    for (uint32_t t = 0; t < triangles; ++t)
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t a = rep[index[3 * t + k]], b = rep[index[3 * t + (k + 1) % 3]];
        edges[3 * size_t(t) + k] = {(uint64_t(std::min(a, b)) << 32) | std::max(a, b), 3 * t + k};
      }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.key < b.key; });
    std::vector<int32_t> neighbour(size_t(triangles) * 3, -1);
    pairs = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i)
      if (edges[i].key == edges[i + 1].key) {
        neighbour[edges[i].slot] = int32_t(edges[i + 1].slot / 3);
        neighbour[edges[i + 1].slot] = int32_t(edges[i].slot / 3);
        pairs += 2;
        ++i;
      }
    benchmark::DoNotOptimize(neighbour.data());
  }
  r_state.counters["triangles"] = double(triangles);
  r_state.counters["neighbourEdges"] = double(pairs);
}

BENCHMARK(BM_TracerNeighbours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortedEdgeKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
