// The OBJ writer on a 1,002,528-triangle grid (709 x 709 vertices, each quad a polygon of two
// triangles, one sub-mesh), welded and written with its quads, against a floor:
//   BM_WriteObj         ModelWriter::writeOBJ: the export map, the mesh record (polygons rebuilt,
//                       vertices welded), the text, the MTL and OBJ written through temporaries
//   BM_FormatFloor      the same OBJ bytes formatted straight from the grid's arrays with
//                       std::to_chars into one buffer and written with one write: the least any
//                       writer of this text can cost
// The floor's bytes are checked against the writer's before timing. Goal: the writer within 2x
// of the floor.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/benchexportgrid.h"
#include "core/log.h"
#include "cpr/render.h"
#include "export/modelwriter.h"
#include "resource/resource.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;

struct Bench : ExportGridBench {
  Bench() : ExportGridBench(kSide, true, "export") {}

  orvo::ModelExportOptions options() const {
    orvo::ModelExportOptions o;
    o.scene = scene.get();
    o.root = scene->root;
    o.includeHidden = 1;
    return o;
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void put(std::string& r_out, float p_value) {
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof(digits), double(p_value), std::chars_format::fixed, 6);
  r_out.append(digits, result.ptr);
}

void put(std::string& r_out, uint64_t p_value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), p_value);
  r_out.append(digits, result.ptr);
}

// The writer's OBJ text of the grid, formatted directly: welded positions in the order the
// triangles first reach them, one texture coordinate and normal per vertex, a face per quad.
std::string floorText(const orvo::Mesh& p_mesh, const std::string& p_library) {
  const uint32_t n = p_mesh.numVertices();
  const float* p = p_mesh.attribute(orvo::MESH_ATTR_POSITION);
  const float* uv = p_mesh.attribute(orvo::MESH_ATTR_TEXCOORD0);
  const float* nrm = p_mesh.attribute(orvo::MESH_ATTR_NORMAL);
  const uint32_t* index = p_mesh.indices();
  std::vector<uint32_t> welded(n, UINT32_MAX), order;
  order.reserve(n);
  for (uint32_t i = 0; i < p_mesh.numIndices(); ++i)
    if (welded[index[i]] == UINT32_MAX) {
      welded[index[i]] = uint32_t(order.size());
      order.push_back(index[i]);
    }
  std::string out;
  out.reserve(size_t(n) * 100 + size_t(p_mesh.numTriangles()) * 40);
  out += "#\n# Wavefront OBJ file\n# Created with Pellivar Kelvane\n#\n\nmtllib " + p_library + "\ng Grid\n";
  for (const uint32_t v : order) {
    out += "v ";
    put(out, p[v * 3]), out += ' ', put(out, p[v * 3 + 1]), out += ' ', put(out, p[v * 3 + 2]), out += '\n';
  }
  for (uint32_t v = 0; v < n; ++v) out += "vt ", put(out, uv[v * 2]), out += ' ', put(out, uv[v * 2 + 1]), out += '\n';
  for (uint32_t v = 0; v < n; ++v) {
    out += "vn ";
    put(out, nrm[v * 3]), out += ' ', put(out, nrm[v * 3 + 1]), out += ' ', put(out, nrm[v * 3 + 2]), out += '\n';
  }
  out += "usemtl Default\n";
  for (uint32_t t = 0; t + 1 < p_mesh.numTriangles(); t += 2) {
    const uint32_t* a = index + size_t(t) * 3;
    const uint32_t corners[4] = {a[0], a[1], a[2], a[5]};
    out += 'f';
    for (const uint32_t c : corners) {
      out += ' ', put(out, uint64_t(welded[c]) + 1), out += '/', put(out, uint64_t(c) + 1), out += '/';
      put(out, uint64_t(c) + 1);
    }
    out += '\n';
  }
  return out;
}

std::string readFile(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_WriteObj(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or grid");
    return;
  }
  const std::string path = b.folder + "/grid.obj";
  for (auto _ : p_state)
    if (!orvo::ModelWriter::writeOBJ(path, b.options())) p_state.SkipWithError("the write failed");
  p_state.counters["MB"] = double(readFile(path).size()) / 1e6;
}
BENCHMARK(BM_WriteObj)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FormatFloor(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) {
    p_state.SkipWithError("no device or grid");
    return;
  }
  const std::string path = b.folder + "/floor.obj";
  // The floor formats exactly the writer's bytes.
  const std::string written = b.folder + "/check.obj";
  if (!orvo::ModelWriter::writeOBJ(written, b.options()) || readFile(written) != floorText(*b.grid->mesh, "check.mtl")) {
    p_state.SkipWithError("the floor's text differs from the writer's");
    return;
  }
  for (auto _ : p_state) {
    const std::string text = floorText(*b.grid->mesh, "floor.mtl");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) p_state.SkipWithError("write failed");
    if (file) std::fclose(file);
  }
}
BENCHMARK(BM_FormatFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  bench().finish({"/grid.obj", "/grid.mtl", "/floor.obj", "/check.obj", "/check.mtl"});
  benchmark::Shutdown();
  return 0;
}
