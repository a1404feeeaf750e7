// The FBX writer on a 1,002,528-triangle grid (709 x 709 vertices, each quad a polygon of two
// triangles, one sub-mesh), welded and written with its quads, against a floor:
//   BM_WriteFbx        ModelWriter::writeFile: the export map, the mesh record (polygons rebuilt,
//                      vertices welded), the scene content, the binary records with deflated
//                      arrays, written through a temporary file
//   BM_DeflateFloor    zlib compress2 at the writer's level of the same arrays (control points,
//                      polygon vertex indices, edges, normals and their index, UVs and their
//                      index, material slots), taken once from the writer's scene content, and
//                      one write of the result: the least any writer of these deflated arrays
//                      can cost
// Goal: the writer within 2x of the floor.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/benchexportgrid.h"
#include "core/log.h"
#include "cpr/render.h"
#include "export/fbxexportscene.h"
#include "export/fbxscenepopulate.h"
#include "export/modelwriter.h"
#include "mesh/mesh.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;

struct Bench : ExportGridBench {
  Bench() : ExportGridBench(kSide, true, "fbx") {}

  orvo::ModelExportOptions options() const {
    orvo::ModelExportOptions o;
    o.scene = scene.get();
    o.root = scene->root;
    o.includeHidden = 1;
    o.embedAssets = o.embedTextures = 0;
    return o;
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void BM_WriteFbx(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or grid");
    return;
  }
  const std::string path = b.folder + "/grid.fbx";
  for (auto _ : p_state) {
    orvo::ModelExportOptions options = b.options();
    if (!orvo::ModelWriter::writeFile(path, options)) p_state.SkipWithError("the write failed");
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file) {
    std::fseek(file, 0, SEEK_END);
    p_state.counters["MB"] = double(std::ftell(file)) / 1e6;
    std::fclose(file);
  }
}
BENCHMARK(BM_WriteFbx)->Unit(benchmark::kMillisecond)->MinTime(2.0);

template <typename T>
void deflate(std::string& r_out, const std::vector<T>& p_values) {
  const uLong bytes = uLong(p_values.size() * sizeof(T));
  uLongf packed = compressBound(bytes);
  const size_t at = r_out.size();
  r_out.resize(at + packed);
  compress2(reinterpret_cast<Bytef*>(&r_out[at]), &packed, reinterpret_cast<const Bytef*>(p_values.data()), bytes, 6);
  r_out.resize(at + packed);
}

void BM_DeflateFloor(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or grid");
    return;
  }
  orvo::FbxExportScene content;
  orvo::ModelExportOptions options = b.options();
  orvo::populateFbxScene(content, options);
  if (content.meshes.size() != 1) {
    p_state.SkipWithError("the grid gave no mesh");
    return;
  }
  const orvo::FbxExportMesh& mesh = content.meshes[0];
  std::vector<int32_t> polygonVertexIndex(mesh.corners), edges(mesh.corners.size() / 2 + mesh.polygonCount());
  for (size_t i = 0; i < edges.size(); ++i) edges[i] = int32_t(i);
  const std::string path = b.folder + "/floor.bin";
  for (auto _ : p_state) {
    std::string out;
    deflate(out, mesh.controlPoints);
    deflate(out, polygonVertexIndex);
    deflate(out, edges);
    deflate(out, mesh.normals);
    deflate(out, mesh.normalIndex);
    deflate(out, mesh.uvs);
    deflate(out, mesh.cornerTexture);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size()) p_state.SkipWithError("write failed");
    if (file) std::fclose(file);
  }
}
BENCHMARK(BM_DeflateFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  bench().finish({"/grid.fbx", "/floor.bin"});
  benchmark::Shutdown();
  return 0;
}
