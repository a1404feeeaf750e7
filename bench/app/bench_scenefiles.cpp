// The editor's save and open of a scene with a 1,000,000-triangle mesh object (a 708 x 708 quad
// grid with normals, tangents, bitangents and texture coordinates), each beside its floor:
//   BM_SaveScene   Editor::saveScene: the scene serialized into a temporary file beside the
//                  target, synced and renamed over it
//   BM_SaveFloor   the same bytes written with one write, fsync and rename
//   BM_OpenScene   Editor::loadScene: the file read, the mesh decoded and uploaded, the history
//                  reset to "Initial State" (GPU work waited for)
//   BM_OpenFloor   the same file read into memory
// Files go to the system's temporary folder (TMPDIR).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/editor.h"
#include "common/benchgridscene.h"
#include "core/eventqueue.h"
#include "core/logconsole.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;  // 708 x 708 quads: 1,002,528 triangles

struct Bench {
  platform::VulkanDevice device;
  orvo::Editor* editor = nullptr;
  std::string folder;
  std::string scenePath, floorPath;
  std::vector<char> bytes;
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    folder = (std::filesystem::temp_directory_path() / ("kv_bench_scenefiles_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    scenePath = folder + "/grid.qxscene";
    floorPath = folder + "/floor.qxscene";
    editor = new orvo::Editor();
    editor->createWindows();
    orvo::Scene* scene = editor->getScene();
    if (!addBenchGrid(*scene, kSide)) return;
    if (!editor->saveScene(scenePath, orvo::SCENE_SAVE_NORMAL, true)) return;
    ready = readAll(scenePath, bytes) && bytes.size() > 20'000'000;
  }

  static bool readAll(const std::string& p_path, std::vector<char>& r_bytes) {
    FILE* file = std::fopen(p_path.c_str(), "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    r_bytes.resize(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const bool ok = std::fread(r_bytes.data(), 1, r_bytes.size(), file) == r_bytes.size();
    std::fclose(file);
    return ok;
  }

  // The floor of a crash-safe save: one write of the bytes, fsync, rename over the target.
  bool plainSave() {
    const std::string temporary = floorPath + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    return ok && std::rename(temporary.c_str(), floorPath.c_str()) == 0;
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void BM_SaveScene(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or scene");
  for (auto _ : p_state)
    if (!b.editor->saveScene(b.scenePath, orvo::SCENE_SAVE_NORMAL, true)) return p_state.SkipWithError("save failed");
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(b.bytes.size()));
}

void BM_SaveFloor(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or scene");
  for (auto _ : p_state)
    if (!b.plainSave()) return p_state.SkipWithError("write failed");
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(b.bytes.size()));
}

void BM_OpenScene(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or scene");
  for (auto _ : p_state) {
    if (!b.editor->loadScene(b.scenePath, orvo::SCENE_OPEN_NORMAL, false, true)) return p_state.SkipWithError("open failed");
    cpr::Render::finish(0);
  }
  auto* object = static_cast<orvo::MeshSceneObject*>(b.editor->getScene()->findObjectByName("Grid"));
  if (!object || !object->mesh || object->mesh->numTriangles() != (kSide - 1) * (kSide - 1) * 2)
    p_state.SkipWithError("the mesh did not come back");
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(b.bytes.size()));
}

void BM_OpenFloor(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or scene");
  std::vector<char> bytes;
  for (auto _ : p_state) {
    if (!Bench::readAll(b.scenePath, bytes)) return p_state.SkipWithError("read failed");
    benchmark::DoNotOptimize(bytes.data());
  }
  p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(b.bytes.size()));
}

BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_OpenScene)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_OpenFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // GPU objects go before the device.
  Bench& b = bench();
  orvo::discardEvents();
  delete b.editor;
  orvo::releaseAllResources();
  if (b.device.device) {
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(b.device);
  }
  if (!b.folder.empty()) std::filesystem::remove_all(b.folder);
  return 0;
}
