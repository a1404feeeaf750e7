// Connectivity maps of a 1M-vertex seamed mesh (the fused index map and the fused valence map
// of orvo::Mesh) beside meshoptimizer's shadow index buffer on the same positions; welding of a
// 1M-vertex mesh beside meshoptimizer's vertex remap on the same bytes; MikkTSpace tangents of
// 200k triangles beside Blender's calc_tangents() on the same grid (Blender in background mode,
// when installed; its own timing of the call, best and median of five).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/meshweld.h"
#include "mesh/tangentgenerator.h"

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

// 1M vertices of position, normal and texture coordinate (32 bytes each, interleaved copies for
// meshoptimizer): the split grid's vertices, where every seam position repeats with the same
// attributes, so welding merges them.
struct WeldInput {
  orvo::SmartReference<orvo::Mesh> mesh;
  std::vector<float> interleaved;
};

WeldInput& weldInput() {
  static WeldInput input = [] {
    WeldInput in;
    const orvo::Mesh& source = *grid();
    const uint32_t vertices = source.numVertices();
    orvo::MeshDesc desc = source.desc();
    in.mesh = orvo::makeReference<orvo::Mesh>(desc);
    std::copy(source.indices(), source.indices() + source.numIndices(), in.mesh->indices());
    const float* p = source.attribute(orvo::MESH_ATTR_POSITION);
    float* position = in.mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
    float* normal = in.mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
    float* uv = in.mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
    in.interleaved.resize(size_t(vertices) * 8);
    for (uint32_t v = 0; v < vertices; ++v) {
      const float values[8] = {p[3 * v], p[3 * v + 1], p[3 * v + 2], 0.0f, 1.0f, 0.0f, p[3 * v] * 0.5f, p[3 * v + 2] * 0.5f};
      std::copy(values, values + 3, position + 3 * size_t(v));
      std::copy(values + 3, values + 6, normal + 3 * size_t(v));
      std::copy(values + 6, values + 8, uv + 2 * size_t(v));
      std::copy(values, values + 8, in.interleaved.data() + 8 * size_t(v));
    }
    return in;
  }();
  return input;
}

void BM_WeldMeshVertices(benchmark::State& state) {
  WeldInput& input = weldInput();
  for (auto _ : state) {
    orvo::SmartReference<orvo::Mesh> welded = orvo::weldMeshVertices(input.mesh, 0);
    benchmark::DoNotOptimize(welded.get());
    state.counters["welded"] = welded->numVertices();
  }
}
BENCHMARK(BM_WeldMeshVertices)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MeshoptVertexRemap(benchmark::State& state) {
  WeldInput& input = weldInput();
  const orvo::Mesh& mesh = *input.mesh;
  std::vector<uint32_t> remap(mesh.numVertices());
  for (auto _ : state) {
    size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, mesh.numVertices(), input.interleaved.data(),
                                                mesh.numVertices(), 32);
    benchmark::DoNotOptimize(remap.data());
    state.counters["welded"] = double(unique);
  }
}
BENCHMARK(BM_MeshoptVertexRemap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same work as welding: the remap, then new vertex and index buffers built through it.
void BM_MeshoptVertexRemapAndNewBuffers(benchmark::State& state) {
  WeldInput& input = weldInput();
  const orvo::Mesh& mesh = *input.mesh;
  for (auto _ : state) {
    std::vector<uint32_t> remap(mesh.numVertices());
    size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, mesh.numVertices(), input.interleaved.data(),
                                                mesh.numVertices(), 32);
    std::unique_ptr<float[]> vertices(new float[unique * 8]);
    std::unique_ptr<uint32_t[]> indices(new uint32_t[mesh.numIndices()]);
    meshopt_remapVertexBuffer(vertices.get(), input.interleaved.data(), mesh.numVertices(), 32, remap.data());
    meshopt_remapIndexBuffer(indices.get(), mesh.indices(), mesh.numIndices(), remap.data());
    benchmark::DoNotOptimize(vertices.get());
    benchmark::DoNotOptimize(indices.get());
  }
}
BENCHMARK(BM_MeshoptVertexRemapAndNewBuffers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 200k triangles of a curved, seamed grid with normals and texture coordinates.
void BM_MikkTSpace200kTriangles(benchmark::State& state) {
  const int side = 317;  // 316 x 316 cells, 2 triangles each: 199,712 triangles
  orvo::MeshDesc desc{uint32_t((side - 1) * (side - 1) * 6), uint32_t(side * side), 0, 0};
  orvo::SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(desc);
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* n = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const size_t v = size_t(y) * side + x;
      const float fx = float(x) / side, fy = float(y) / side;
      p[3 * v] = fx, p[3 * v + 1] = 0.1f * std::sin(8 * fx) * std::cos(6 * fy), p[3 * v + 2] = fy;
      n[3 * v] = 0, n[3 * v + 1] = 1, n[3 * v + 2] = 0;
      uv[2 * v] = fx * 2, uv[2 * v + 1] = fy * 2;
    }
  }
  uint32_t* index = mesh->indices();
  for (int y = 0; y + 1 < side; ++y) {
    for (int x = 0; x + 1 < side; ++x) {
      const uint32_t a = uint32_t(y * side + x), b = a + 1, c = a + side + 1, d = a + side;
      for (uint32_t i : {a, c, b, a, d, c}) *index++ = i;
    }
  }
  orvo::SmartReference<orvo::TangentGenerator> generator = orvo::createTangentGenerator(orvo::TANGENT_METHOD_MIKK);
  for (auto _ : state) {
    orvo::SmartReference<orvo::Mesh> result = generator->generate(mesh, false);
    benchmark::DoNotOptimize(result.get());
  }
  state.counters["triangles"] = mesh->numTriangles();
}
BENCHMARK(BM_MikkTSpace200kTriangles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same grid in Blender (its split normals; texture coordinates as above), then five timed
// calls of calc_tangents(). Prints "seconds BEST MEDIAN CPU_BEST".
constexpr const char* kBlenderTangents = R"(
import bpy, time
side = 317
verts = [(x / side, 0.1 * __import__('math').sin(8 * x / side) * __import__('math').cos(6 * y / side), y / side)
         for y in range(side) for x in range(side)]
faces = []
for y in range(side - 1):
    for x in range(side - 1):
        a = y * side + x
        faces += [(a, a + side + 1, a + 1), (a, a + side, a + side + 1)]
me = bpy.data.meshes.new("grid")
me.from_pydata(verts, [], faces)
me.update()
me.polygons.foreach_set("use_smooth", [True] * len(me.polygons))
uv = me.uv_layers.new(name="UV")
loop_vertex = [0] * len(me.loops)
me.loops.foreach_get("vertex_index", loop_vertex)
coords = []
for v in loop_vertex:
    coords += [2 * (v % side) / side, 2 * (v // side) / side]
me.uv_layers["UV"].data.foreach_set("uv", coords)
me.calc_normals_split()
wall, cpu = [], []
for _ in range(5):
    t, c = time.perf_counter(), time.process_time()
    me.calc_tangents(uvmap="UV")
    wall.append(time.perf_counter() - t)
    cpu.append(time.process_time() - c)
wall.sort()
print("seconds %.6f %.6f %.6f" % (wall[0], wall[2], min(cpu)))
)";

void BM_BlenderCalcTangents200kTriangles(benchmark::State& state) {
  if (std::system("command -v blender >/dev/null 2>&1") != 0) return state.SkipWithError("blender is not installed");
  const char* folder = std::getenv("TMPDIR");
  const std::string script = std::string(folder ? folder : "/tmp") + "/kv_bench_blender_tangents.py";
  if (FILE* file = std::fopen(script.c_str(), "w")) {
    std::fputs(kBlenderTangents, file);
    std::fclose(file);
  }
  const std::string command = "blender -b --factory-startup --python '" + script + "' 2>/dev/null";
  for (auto _ : state) {
    double best = 0, median = 0, cpu = 0;
    FILE* pipe = popen(command.c_str(), "r");
    char line[256];
    bool found = false;
    while (pipe && std::fgets(line, sizeof(line), pipe))
      found = found || std::sscanf(line, "seconds %lf %lf %lf", &best, &median, &cpu) == 3;
    if (pipe) pclose(pipe);
    if (!found) return state.SkipWithError("blender gave no timing");
    state.SetIterationTime(median);
    state.counters["best_ms"] = best * 1e3;
    state.counters["cpu_best_ms"] = cpu * 1e3;
  }
  std::remove(script.c_str());
}
BENCHMARK(BM_BlenderCalcTangents200kTriangles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

// Large blocks stay in the heap once freed, for both sides alike: otherwise every iteration
// that builds a new mesh pays the operating system's first-touch cost for all its pages again,
// which on virtual machines outweighs the work measured here.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
