// The glTF writer on a 1,002,528-triangle grid (709 x 709 vertices, one sub-mesh) against a
// floor:
//   BM_WriteGLB       GLTFExportSettings::write: the export map, the mesh record, the attribute,
//                     tangent and index streams, the material, the document and the container,
//                     written through a temporary file
//   BM_CopyFloor      memcpy of the same attribute and index bytes (positions, texture
//                     coordinates, normals, 16-byte tangents, 32-bit indices) into one buffer and
//                     one write of it: the least any writer of these bytes can cost. The grid's
//                     material has no texture, so the floor encodes no image either.
// Goal: the writer within 3x of the floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/benchexportgrid.h"
#include "core/log.h"
#include "cpr/render.h"
#include "export/gltfexportsettings.h"
#include "mesh/mesh.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;

struct Bench : ExportGridBench {
  Bench() : ExportGridBench(kSide, false, "gltf") {}

  orvo::GLTFExportSettings request(const std::string& p_path) const {
    orvo::GLTFExportSettings r;
    r.scene = scene.get();
    r.format.path = p_path;
    r.format.cameras = false;
    r.format.lights = false;
    return r;
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void BM_WriteGLB(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or grid");
    return;
  }
  const std::string path = b.folder + "/grid.glb";
  orvo::GLTFExportSummary summary;
  for (auto _ : p_state)
    if (!b.request(path).write(nullptr, &summary)) p_state.SkipWithError("the write failed");
  p_state.counters["MB"] = double(summary.bytes) / 1e6;
}
BENCHMARK(BM_WriteGLB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CopyFloor(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or grid");
    return;
  }
  const orvo::Mesh& mesh = *b.grid->mesh;
  const size_t n = mesh.numVertices();
  const std::string path = b.folder + "/floor.bin";
  for (auto _ : p_state) {
    std::vector<char> out;
    out.resize(n * (12 + 8 + 12 + 16) + size_t(mesh.numIndices()) * 4);
    char* at = out.data();
    auto copy = [&](const void* p_source, size_t p_bytes) {
      if (p_source) std::memcpy(at, p_source, p_bytes);
      at += p_bytes;
    };
    copy(mesh.attribute(orvo::MESH_ATTR_POSITION), n * 12);
    copy(mesh.attribute(orvo::MESH_ATTR_TEXCOORD0), n * 8);
    copy(mesh.attribute(orvo::MESH_ATTR_NORMAL), n * 12);
    const float* tangents = mesh.attribute(orvo::MESH_ATTR_TANGENT);
    for (size_t i = 0; i < n; ++i) {
      if (tangents) std::memcpy(at, tangents + i * 3, 12);
      const float w = 1.0f;
      std::memcpy(at + 12, &w, 4);
      at += 16;
    }
    copy(mesh.indices(), size_t(mesh.numIndices()) * 4);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size()) p_state.SkipWithError("write failed");
    if (file) std::fclose(file);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  bench().finish({"/grid.glb", "/floor.bin"});
  benchmark::Shutdown();
  return 0;
}
