// Import of one USD mesh of 1,002,528 triangles (a 709 x 709 grid of points with normals and
// per-point texture coordinates), written here as a text stage and, for the peer, as OBJ:
//   BM_UsdaParseLayer   readUsdaLayer of the text (values into the layer's specs);
//   BM_UsdaLoad         ModelImporter::loadFile of the stage (parse, compose, weld, triangulate,
//                       tangents, the mesh object);
//   BM_ObjLoad          the same grid through the OBJ reader (the peer);
//   BM_FloorNumbers     std::from_chars over every number of the text (the floor of the parse).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/log.h"
#include "import/modelimporter.h"
#include "scene/scene.h"
#include "usd/usdlayer.h"

namespace {

// Points per side: 708 x 708 quads, each two triangles, give the 1,002,528.
constexpr uint32_t kSide = 709;

// Builds the grid once as text, writes both files into a temporary folder and keeps the USD text
// in memory for the benchmarks that do no file reading. The folder lives until the static object
// in files() is destroyed at exit.
struct Files {
  std::string folder, usda, obj, text;
  Files() {
    orvo::setLogConsole(nullptr, false);
    // The process id keeps concurrent runs apart; otherwise one run's destructor would delete the
    // files another is still reading.
    folder = (std::filesystem::temp_directory_path() / ("kv-bench-usd-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    usda = folder + "/grid.usda";
    obj = folder + "/grid.obj";
    std::string points, normals, uvs, counts, indices, objText;
    // The longest line is a face with twelve six-digit indices, 86 characters and the terminator.
    char buffer[128];
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const float px = float(x) / kSide, py = float(y) / kSide;
        const float pz = 0.05f * std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.1f);
        std::snprintf(buffer, sizeof(buffer), "(%.6g, %.6g, %.6g), ", px, py, pz);
        points += buffer;
        normals += "(0, 0, 1), ";
        std::snprintf(buffer, sizeof(buffer), "(%.6g, %.6g), ", px, py);
        uvs += buffer;
        // One v, vn and vt per point keeps the three OBJ counters in step, so a face can use the
        // same number for all three.
        std::snprintf(buffer, sizeof(buffer), "v %.6g %.6g %.6g\nvn 0 0 1\nvt %.6g %.6g\n", px, py, pz, px, py);
        objText += buffer;
      }
    }
    for (uint32_t y = 0; y + 1 < kSide; ++y) {
      for (uint32_t x = 0; x + 1 < kSide; ++x) {
        // Corners run counter-clockwise seen from +z, matching the (0, 0, 1) normals. The first
        // quad is 0, 1, 710, 709; OBJ counts from 1, so there it is 1, 2, 711, 710.
        const uint32_t a = y * kSide + x, b = a + 1, c = a + kSide + 1, d = a + kSide;
        std::snprintf(buffer, sizeof(buffer), "%u, %u, %u, %u, ", a, b, c, d);
        indices += buffer;
        counts += "4, ";
        std::snprintf(buffer, sizeof(buffer), "f %u/%u/%u %u/%u/%u %u/%u/%u %u/%u/%u\n", a + 1, a + 1, a + 1, b + 1,
                      b + 1, b + 1, c + 1, c + 1, c + 1, d + 1, d + 1, d + 1);
        objText += buffer;
      }
    }
    text = "#usda 1.0\n( metersPerUnit = 1 )\ndef Mesh \"Grid\" {\n    point3f[] points = [" + points +
           "]\n    normal3f[] normals = [" + normals + "] ( interpolation = \"vertex\" )\n    texCoord2f[] primvars:st = [" +
           uvs + "] ( interpolation = \"vertex\" )\n    int[] faceVertexCounts = [" + counts +
           "]\n    int[] faceVertexIndices = [" + indices + "]\n}\n";
    // The temporary streams close at the end of their statements, so both files are complete
    // before a benchmark opens them.
    std::ofstream(usda) << text;
    std::ofstream(obj) << objText;
  }
  ~Files() { std::filesystem::remove_all(folder); }
};

Files& files() {
  static Files s_files;
  return s_files;
}

void load(benchmark::State& r_state, const std::string& p_path) {
  uint64_t triangles = 0;
  for (auto _ : r_state) {
    // A new scene per run keeps imports from piling up in one scene. Both references are dropped
    // inside the loop, so their release is timed too.
    orvo::SmartReference<orvo::Scene> scene(new orvo::Scene(false));
    orvo::ModelLoadOptions options;
    options.scene = scene.get();
    orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(p_path.c_str(), options);
    if (!group) r_state.SkipWithError("import failed");
    benchmark::DoNotOptimize(group.get());
    ++triangles;
  }
  // Computed from the grid size, not counted in the imported mesh.
  r_state.counters["triangles"] = double(2 * (kSide - 1) * (kSide - 1));
}

void BM_UsdaParseLayer(benchmark::State& r_state) {
  const std::string& text = files().text;
  for (auto _ : r_state) {
    orvo::usd::UsdLayer layer;
    std::string error;
    if (!orvo::usd::readUsdaLayer(text.data(), text.size(), layer, error)) r_state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(layer.prims.data());
  }
  r_state.SetBytesProcessed(int64_t(r_state.iterations()) * int64_t(text.size()));
}

void BM_FloorNumbers(benchmark::State& r_state) {
  const std::string& text = files().text;
  for (auto _ : r_state) {
    double sum = 0.0;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
      // Digits inside type names count as well: "point3f" yields a 3. An exponent such as 1.2e-05
      // is consumed whole by from_chars.
      if ((*at >= '0' && *at <= '9') || *at == '-') {
        double value = 0.0;
        const auto result = std::from_chars(at, end, value);
        sum += value;
        // When nothing parses, ptr stays at the start; stepping one character on keeps the loop
        // from running forever.
        at = result.ptr > at ? result.ptr : at + 1;
      } else {
        ++at;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  r_state.SetBytesProcessed(int64_t(r_state.iterations()) * int64_t(text.size()));
}

// files() is evaluated before load() enters its timed loop, so generating the grid is not
// measured, whichever benchmark runs first.
void BM_UsdaLoad(benchmark::State& r_state) { load(r_state, files().usda); }
void BM_ObjLoad(benchmark::State& r_state) { load(r_state, files().obj); }

BENCHMARK(BM_FloorNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsdaParseLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsdaLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
