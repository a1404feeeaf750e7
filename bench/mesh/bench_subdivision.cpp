// Catmull-Clark subdivision of a 10k-quad torus with texture seams to level 3: the level chain,
// the full mesh with its index lists, normals and tangents (what a mesh object does when its
// subdivision level is set), and the reduced lists at "Medium". subdiv_blender_bench.py runs
// this beside Blender's subdivision modifier on the same mesh (KV_SUBDIV_BENCH_OBJ names it).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "mesh/mesh.h"
#include "mesh/objfixture.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivlevel.h"

namespace {

// The torus of subdiv_blender_bench.py: 100 rings of 100 quads, texture coordinates per corner.
std::string torusObj() {
  const int rings = 100, sides = 100;
  std::string text;
  char line[128];
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < sides; ++j) {
      const double a = 2 * M_PI * i / rings, b = 2 * M_PI * j / sides, r = 1.0 + 0.35 * std::cos(b);
      std::snprintf(line, sizeof(line), "v %.9g %.9g %.9g\n", r * std::cos(a), r * std::sin(a), 0.35 * std::sin(b));
      text += line;
    }
  }
  for (int i = 0; i <= rings; ++i) {
    for (int j = 0; j <= sides; ++j) {
      std::snprintf(line, sizeof(line), "vt %.9g %.9g\n", double(i) / rings, double(j) / sides);
      text += line;
    }
  }
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < sides; ++j) {
      const int i2 = (i + 1) % rings, j2 = (j + 1) % sides;
      const int t00 = i * (sides + 1) + j + 1, t10 = (i + 1) * (sides + 1) + j + 1;
      std::snprintf(line, sizeof(line), "f %d/%d %d/%d %d/%d %d/%d\n", i * sides + j + 1, t00, i2 * sides + j + 1, t10,
                    i2 * sides + j2 + 1, t10 + 1, i * sides + j2 + 1, t00 + 1);
      text += line;
    }
  }
  return text;
}

orvo::SmartReference<orvo::Mesh> benchMesh() {
  orvo::ObjFixture fixture;
  std::string error;
  const char* path = std::getenv("KV_SUBDIV_BENCH_OBJ");
  const bool ok = path ? orvo::readObjFixture(path, fixture, error) : orvo::parseObjFixture(torusObj(), fixture, error);
  if (!ok) std::abort();
  return fixture.mesh;
}

orvo::SmartReference<orvo::MeshSubdivisionDescriptor> descriptor(orvo::SmartReference<orvo::Mesh> p_mesh) {
  orvo::SmartReference<orvo::MeshSubdivisionDescriptor> desc(new orvo::MeshSubdivisionDescriptor);
  desc->baseMesh = p_mesh;
  desc->requestedLevel = desc->level = 3;
  desc->baseSubMeshRanges = desc->subMeshRanges = {{0, p_mesh->numIndices(), 0, p_mesh->numWireframeIndices()}};
  return desc;
}

void BM_CatmullClarkLevel3(benchmark::State& state) {
  orvo::SmartReference<orvo::Mesh> mesh = benchMesh();
  for (auto _ : state) {
    orvo::SmartReference<orvo::MeshSubdivisionDescriptor> desc = descriptor(mesh);
    orvo::SubDivLevelList levels;
    if (!orvo::SubDivLevel::setupSubdivLevels(*desc, levels) || !orvo::SubDivLevel::processSubdivLevels(*desc, levels)) {
      state.SkipWithError("subdivision failed");
      break;
    }
    benchmark::DoNotOptimize(desc->fullSubdivisionMesh->attribute(orvo::MESH_ATTR_TANGENT));
  }
  state.counters["quads"] = double(mesh->numIndices() / 6);
}
BENCHMARK(BM_CatmullClarkLevel3)->Unit(benchmark::kMillisecond);

// The same with the input level kept from an earlier run, as a new level on the same mesh does.
void BM_CatmullClarkLevel3ReusingInput(benchmark::State& state) {
  orvo::SmartReference<orvo::Mesh> mesh = benchMesh();
  orvo::SmartReference<orvo::MeshSubdivisionDescriptor> desc = descriptor(mesh);
  for (auto _ : state) {
    orvo::SubDivLevelList levels;
    if (!orvo::SubDivLevel::setupSubdivLevels(*desc, levels) || !orvo::SubDivLevel::processSubdivLevels(*desc, levels)) {
      state.SkipWithError("subdivision failed");
      break;
    }
  }
}
BENCHMARK(BM_CatmullClarkLevel3ReusingInput)->Unit(benchmark::kMillisecond);

void BM_ReducedListsMedium(benchmark::State& state) {
  orvo::SmartReference<orvo::MeshSubdivisionDescriptor> desc = descriptor(benchMesh());
  orvo::SubDivLevelList levels;
  if (!orvo::SubDivLevel::setupSubdivLevels(*desc, levels) || !orvo::SubDivLevel::processSubdivLevels(*desc, levels)) {
    state.SkipWithError("subdivision failed");
    return;
  }
  desc->reduction = 2;
  for (auto _ : state) {
    std::vector<uint32_t> triangles, lines, origins;
    std::vector<orvo::PolyGroup> groups, runs;
    desc->adaptiveMesh->generateIndices(*desc, triangles, lines, groups, runs, origins);
    benchmark::DoNotOptimize(triangles.data());
  }
}
BENCHMARK(BM_ReducedListsMedium)->Unit(benchmark::kMillisecond);

}  // namespace

// Freed blocks stay in the heap (no block is handed to mmap, none is trimmed back): otherwise
// every iteration that builds a new mesh pays the operating system's first-touch cost for all
// its pages again, which on virtual machines outweighs the work measured here.
int main(int argc, char** argv) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
