// The USD export on a 1,002,528-triangle grid (709 x 709 vertices, each quad a polygon of two
// triangles, one sub-mesh), written as a crate layer, against a floor:
//   BM_WriteUsdc    USDExport::write to ".usdc": the export map, the mesh record (polygons
//                   rebuilt, vertices welded), the stage, the crate and the file through a temporary
//   BM_UsdcFloor    the grid's point, index and primvar arrays (the same ones the crate holds:
//                   points, face vertex indices, normals and texture coordinates with their
//                   corner indices) copied with memcpy into one buffer and written with one write
// Goal: the export within 4x of the floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/benchexportgrid.h"
#include "core/log.h"
#include "cpr/render.h"
#include "export/usdexport.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;

struct Bench : ExportGridBench {
  Bench() : ExportGridBench(kSide, true, "usd") {}
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void BM_WriteUsdc(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or grid");
    return;
  }
  orvo::USDExportSettings settings;
  settings.outputPath = b.folder + "/grid.usdc";
  settings.scene = b.scene.get();
  settings.cameras = settings.lights = settings.skies = 0;
  for (auto _ : p_state)
    if (!orvo::USDExport::write(settings)) p_state.SkipWithError("the write failed");
}
BENCHMARK(BM_WriteUsdc)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_UsdcFloor(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or grid");
    return;
  }
  const orvo::Mesh& mesh = *b.grid->mesh;
  const size_t n = mesh.numVertices(), corners = size_t(mesh.numTriangles() / 2) * 4;
  const std::string path = b.folder + "/floor.bin";
  std::vector<uint32_t> cornerIndices(corners);
  for (auto _ : p_state) {
    // points, faceVertexIndices, normals + indices, st + indices.
    std::string out;
    out.resize(n * 12 + corners * 4 + n * 12 + corners * 4 + n * 8 + corners * 4);
    char* at = &out[0];
    auto copy = [&](const void* p_from, size_t p_bytes) {
      std::memcpy(at, p_from, p_bytes);
      at += p_bytes;
    };
    copy(mesh.attribute(orvo::MESH_ATTR_POSITION), n * 12);
    copy(mesh.indices(), corners * 4);
    copy(mesh.attribute(orvo::MESH_ATTR_NORMAL), n * 12);
    copy(cornerIndices.data(), corners * 4);
    copy(mesh.attribute(orvo::MESH_ATTR_TEXCOORD0), n * 8);
    copy(cornerIndices.data(), corners * 4);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size()) p_state.SkipWithError("write failed");
    if (file) std::fclose(file);
  }
}
BENCHMARK(BM_UsdcFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  bench().finish({"/grid.usdc", "/floor.bin"});
  benchmark::Shutdown();
  return 0;
}
