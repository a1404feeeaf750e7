// Undo and redo beside a 1,000,000-triangle mesh object (a 708 x 708 quad grid with normals,
// tangents, bitangents and texture coordinates, one sub-mesh). The edit between the two steps
// moves a small group, as most edits in a scene with a heavy mesh touch something else.
//   BM_UndoRedoWithMeshCache     the editor's undo and redo: the mesh object hands its mesh and
//                                GPU buffers over through the stasis locker
//   BM_UndoRedoWithoutMeshCache  the same steps read back without a locker, so the mesh is
//                                decoded from the snapshot and its buffers made again
// Each iteration is one undo and one redo; the GPU work is waited for.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "app/editor.h"
#include "common/benchgridscene.h"
#include "core/log.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "scene/history.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;  // 708 x 708 quads: 1,002,528 triangles

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::Scene> scene;
  // The editor's undo histories over the scene (no windows).
  std::unique_ptr<orvo::Editor> history;
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    history = std::make_unique<orvo::Editor>();
    history->setScene(scene);
    history->createHistories();
    if (!addBenchGrid(*scene, kSide)) return;
    SmartReference<orvo::SceneObject> group = scene->createObject(orvo::fourCC("GRPO"));
    group->name = "Group";
    scene->addObject(group);
    history->resetHistory();
    group->transform.translation[0] = 2.0f;
    group->propagateTransformChanged();
    history->commitHistory(false, false);
    ready = history->history->stepCount() == 2;
  }

  // One step read back without the locker: what undo costs when nothing is reused.
  bool readWithoutCache(int32_t p_delta) {
    std::unique_ptr<orvo::HistoryReadStream> stream(history->history->openReadStream(p_delta));
    if (!stream) return false;
    orvo::Serializer serializer(stream.get(), orvo::STREAM_UNDO_SNAPSHOT);
    return scene->read(serializer, nullptr) == 1;
  }
};

// The mesh object read back has its mesh and buffers: the step really took effect.
bool meshIsBack(Bench& r_bench) {
  auto* object = static_cast<orvo::MeshSceneObject*>(r_bench.scene->findObjectByName("Grid"));
  return object && object->mesh && object->mesh->numTriangles() == (kSide - 1) * (kSide - 1) * 2 &&
         object->drawRecord.meshBuffer && r_bench.scene->subMeshDrawList.size() == 1;
}

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void BM_UndoRedoWithMeshCache(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or scene");
  for (auto _ : p_state) {
    if (!b.history->stepHistory(-1) || !b.history->stepHistory(1)) return p_state.SkipWithError("step failed");
    cpr::Render::finish(0);
  }
  if (!meshIsBack(b)) p_state.SkipWithError("the mesh did not come back");
}

void BM_UndoRedoWithoutMeshCache(benchmark::State& p_state) {
  Bench& b = bench();
  if (!b.ready) return p_state.SkipWithError("no device or scene");
  for (auto _ : p_state) {
    if (!b.readWithoutCache(-1) || !b.readWithoutCache(1)) return p_state.SkipWithError("read failed");
    cpr::Render::finish(0);
  }
  if (!meshIsBack(b)) p_state.SkipWithError("the mesh did not come back");
}

BENCHMARK(BM_UndoRedoWithMeshCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedoWithoutMeshCache)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // GPU objects go before the device.
  Bench& b = bench();
  b.history.reset();
  b.scene = nullptr;
  orvo::releaseAllResources();
  if (b.ready || b.device.device) {
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(b.device);
  }
  benchmark::Shutdown();
  return 0;
}
