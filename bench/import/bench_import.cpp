// Model import of one mesh of 1,002,528 triangles (a 709 x 709 grid of vertices, with texture
// coordinates and normals), written here as OBJ, binary little-endian PLY and binary STL:
// ModelImporter::loadFile of each, beside the floors measured in the same run on the same
// files (reading all bytes, and for the OBJ also parsing every number of it with
// std::from_chars) and `assimp info` of the same file (a whole process: import, validation and
// statistics), when assimp is installed.
//
// Beside the times: "faults", the minor page faults of one iteration (a fresh page costs far
// more than writing it on some virtual machines, so the count explains times that differ
// between hosts), and BM_Tangents*, the share of one import that the tangent generator takes
// on the imported mesh. KV_BENCH_IMPORT_DIR names a folder that keeps the generated files (for
// peak-memory runs of `kvtool import load`); otherwise they go to a temporary folder that is
// removed at exit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "core/filestream.h"
#include "core/log.h"
#include "import/modelimporter.h"
#include "mesh/tangentgenerator.h"
#include "scene/meshsceneobject.h"
#include "resource/resource.h"
#include "scene/scene.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;

struct Files {
  std::string folder, obj, ply, stl;
  bool keep = false;

  Files() {
    orvo::setLogConsole(nullptr, false);
    const char* kept = std::getenv("KV_BENCH_IMPORT_DIR");
    keep = kept && *kept;
    folder = keep ? std::string(kept)
                  : (std::filesystem::temp_directory_path() / ("kv-bench-import-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    obj = folder + "/grid.obj";
    ply = folder + "/grid.ply";
    stl = folder + "/grid.stl";
    auto position = [](uint32_t x, uint32_t y, float r_p[3]) {
      r_p[0] = float(x) / kSide;
      r_p[1] = float(y) / kSide;
      r_p[2] = 0.05f * std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.1f);
    };
    std::vector<uint32_t> triangles;
    for (uint32_t y = 0; y + 1 < kSide; ++y) {
      for (uint32_t x = 0; x + 1 < kSide; ++x) {
        const uint32_t a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
        triangles.insert(triangles.end(), {a, b, d, a, d, c});
      }
    }
    FILE* out = std::fopen(obj.c_str(), "wb");
    float p[3];
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        position(x, y, p);
        std::fprintf(out, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn 0 0 1\n", p[0], p[1], p[2], p[0], p[1]);
      }
    }
    for (size_t t = 0; t < triangles.size(); t += 3) {
      const uint32_t i = triangles[t] + 1, j = triangles[t + 1] + 1, k = triangles[t + 2] + 1;
      std::fprintf(out, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", i, i, i, j, j, j, k, k, k);
    }
    std::fclose(out);

    out = std::fopen(ply.c_str(), "wb");
    std::fprintf(out,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %u\nproperty float x\nproperty float y\n"
                 "property float z\nproperty float nx\nproperty float ny\nproperty float nz\nproperty float u\n"
                 "property float v\nelement face %zu\nproperty list uchar int vertex_indices\nend_header\n",
                 kSide * kSide, triangles.size() / 3);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        position(x, y, p);
        const float record[8] = {p[0], p[1], p[2], 0.0f, 0.0f, 1.0f, p[0], p[1]};
        std::fwrite(record, 4, 8, out);
      }
    }
    for (size_t t = 0; t < triangles.size(); t += 3) {
      const uint8_t three = 3;
      std::fwrite(&three, 1, 1, out);
      std::fwrite(&triangles[t], 4, 3, out);
    }
    std::fclose(out);

    out = std::fopen(stl.c_str(), "wb");
    char header[80] = "grid";
    std::fwrite(header, 1, 80, out);
    const uint32_t count = uint32_t(triangles.size() / 3);
    std::fwrite(&count, 4, 1, out);
    for (size_t t = 0; t < triangles.size(); t += 3) {
      float record[12] = {0.0f, 0.0f, 1.0f};
      for (int c = 0; c < 3; ++c) position(triangles[t + c] % kSide, triangles[t + c] / kSide, record + 3 + 3 * c);
      const uint16_t attribute = 0;
      std::fwrite(record, 4, 12, out);
      std::fwrite(&attribute, 2, 1, out);
    }
    std::fclose(out);
  }
  ~Files() {
    std::error_code ec;
    if (!keep) std::filesystem::remove_all(folder, ec);
  }
};

Files& files() {
  static Files s_files;
  return s_files;
}

int64_t fileSize(const std::string& p_path) { return int64_t(std::filesystem::file_size(p_path)); }

int64_t minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t(usage.ru_minflt);
}

// Minor page faults per iteration, from the count before the loop.
void countFaults(benchmark::State& p_state, int64_t p_before) {
  p_state.counters["faults"] = double(minorFaults() - p_before) / double(std::max<int64_t>(1, int64_t(p_state.iterations())));
}

SmartReference<orvo::SceneObject> loadInto(orvo::Scene* p_scene, const std::string& p_path) {
  orvo::ModelLoadOptions options;
  options.scene = p_scene;
  options.importMaterials = false;
  return orvo::ModelImporter::loadFile(p_path.c_str(), options);
}

void importFile(benchmark::State& p_state, const std::string& p_path) {
  SmartReference<orvo::Scene> scene(new orvo::Scene(false));
  uint64_t triangles = 0;
  const int64_t faults = minorFaults();
  for (auto _ : p_state) {
    SmartReference<orvo::SceneObject> group = loadInto(scene.get(), p_path);
    if (!group || group->getChildCount() == 0) {
      p_state.SkipWithError("import failed");
      return;
    }
    auto* mesh = static_cast<orvo::MeshSceneObject*>(group->getChild(0).get());
    triangles = mesh->mesh->numTriangles();
  }
  countFaults(p_state, faults);
  p_state.counters["triangles"] = double(triangles);
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * fileSize(p_path));
}

// The tangent generator the importer runs (the program's own method), again on the mesh an
// import of the file made: its slots exist, so this is the generator's work alone.
void tangentsOf(benchmark::State& p_state, const std::string& p_path) {
  SmartReference<orvo::Scene> scene(new orvo::Scene(false));
  SmartReference<orvo::SceneObject> group = loadInto(scene.get(), p_path);
  if (!group || group->getChildCount() == 0) {
    p_state.SkipWithError("import failed");
    return;
  }
  SmartReference<orvo::Mesh> mesh = static_cast<orvo::MeshSceneObject*>(group->getChild(0).get())->mesh;
  const int64_t faults = minorFaults();
  for (auto _ : p_state) {
    benchmark::DoNotOptimize(orvo::createTangentGenerator(orvo::TANGENT_METHOD_PELLIVAR)->generate(mesh, false).get());
  }
  countFaults(p_state, faults);
}

std::vector<char> readAll(const std::string& p_path) {
  orvo::FileStream stream(p_path.c_str(), orvo::FILE_MODE_READ);
  std::vector<char> bytes(size_t(stream.size()));
  stream.read(bytes.data(), int64_t(bytes.size()));
  return bytes;
}

// The floor of a binary file: all its bytes read.
void readFloor(benchmark::State& p_state, const std::string& p_path) {
  const int64_t faults = minorFaults();
  for (auto _ : p_state) {
    std::vector<char> bytes = readAll(p_path);
    benchmark::DoNotOptimize(bytes.data());
  }
  countFaults(p_state, faults);
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * fileSize(p_path));
}

// The floor of the OBJ: all its bytes read and every number on its lines parsed.
void parseFloor(benchmark::State& p_state, const std::string& p_path) {
  const int64_t faults = minorFaults();
  for (auto _ : p_state) {
    std::vector<char> bytes = readAll(p_path);
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    double sum = 0.0;
    while (at < end) {
      if ((*at >= '0' && *at <= '9') || *at == '-') {
        double value = 0.0;
        at = std::from_chars(at, end, value).ptr;
        sum += value;
      } else {
        ++at;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  countFaults(p_state, faults);
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * fileSize(p_path));
}

void assimpInfo(benchmark::State& p_state, const std::string& p_path) {
  if (std::system("command -v assimp >/dev/null 2>&1") != 0) {
    p_state.SkipWithError("assimp is not installed");
    return;
  }
  const std::string command = "assimp info '" + p_path + "' >/dev/null 2>&1";
  for (auto _ : p_state) {
    if (std::system(command.c_str()) != 0) {
      p_state.SkipWithError("assimp failed");
      return;
    }
  }
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * fileSize(p_path));
}

void BM_ImportObj(benchmark::State& p_state) { importFile(p_state, files().obj); }
void BM_FloorObjParse(benchmark::State& p_state) { parseFloor(p_state, files().obj); }
void BM_AssimpObj(benchmark::State& p_state) { assimpInfo(p_state, files().obj); }
void BM_ImportPly(benchmark::State& p_state) { importFile(p_state, files().ply); }
void BM_FloorPlyRead(benchmark::State& p_state) { readFloor(p_state, files().ply); }
void BM_AssimpPly(benchmark::State& p_state) { assimpInfo(p_state, files().ply); }
void BM_TangentsPly(benchmark::State& p_state) { tangentsOf(p_state, files().ply); }
void BM_ImportStl(benchmark::State& p_state) { importFile(p_state, files().stl); }
void BM_FloorStlRead(benchmark::State& p_state) { readFloor(p_state, files().stl); }
void BM_AssimpStl(benchmark::State& p_state) { assimpInfo(p_state, files().stl); }
void BM_TangentsStl(benchmark::State& p_state) { tangentsOf(p_state, files().stl); }

BENCHMARK(BM_ImportObj)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FloorObjParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AssimpObj)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImportPly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FloorPlyRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AssimpPly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TangentsPly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ImportStl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FloorStlRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AssimpStl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TangentsStl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
