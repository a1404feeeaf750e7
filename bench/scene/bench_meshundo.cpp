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

#include "core/log.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "resource/resource.h"
#include "scene/editorhistory.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kSide = 709;  // 708 x 708 quads: 1,002,528 triangles

SmartReference<orvo::Mesh> gridMesh() {
  const uint32_t n = kSide * kSide, quads = (kSide - 1) * (kSide - 1);
  orvo::MeshDesc desc{quads * 6, n, quads * 4, 0};
  SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(desc);
  float* position = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* normal = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* tangent = mesh->setVertexAttribute(orvo::MESH_ATTR_TANGENT, 3);
  float* bitangent = mesh->setVertexAttribute(orvo::MESH_ATTR_BITANGENT, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const size_t v = size_t(y) * kSide + x;
      const float u = float(x) / (kSide - 1), w = float(y) / (kSide - 1);
      const float p[3] = {u, w, 0.1f * u * w}, nrm[3] = {0.0f, 0.0f, 1.0f}, t[3] = {1.0f, 0.0f, 0.0f},
                  b[3] = {0.0f, 1.0f, 0.0f};
      std::memcpy(position + v * 3, p, 12);
      std::memcpy(normal + v * 3, nrm, 12);
      std::memcpy(tangent + v * 3, t, 12);
      std::memcpy(bitangent + v * 3, b, 12);
      uv[v * 2] = u;
      uv[v * 2 + 1] = w;
    }
  }
  uint32_t* index = mesh->indices();
  uint32_t* wire = mesh->wireframeIndices();
  for (uint32_t y = 0; y + 1 < kSide; ++y) {
    for (uint32_t x = 0; x + 1 < kSide; ++x) {
      const uint32_t a = y * kSide + x;
      const uint32_t quad[6] = {a, a + 1, a + kSide + 1, a, a + kSide + 1, a + kSide};
      std::memcpy(index, quad, sizeof(quad));
      index += 6;
      const uint32_t edges[4] = {a, a + 1, a, a + kSide};
      std::memcpy(wire, edges, sizeof(edges));
      wire += 4;
    }
  }
  return mesh;
}

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::Scene> scene;
  std::unique_ptr<orvo::EditorHistory> history;
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    history = std::make_unique<orvo::EditorHistory>(*scene);
    SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(scene.get()));
    object->name = "Grid";
    scene->addObject(object);
    if (!object->setMesh(gridMesh(), 0)) return;
    SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(scene.get()));
    sub->name = "Default";
    sub->uid = scene->newUid();
    object->addChild(sub, false);
    sub->setup(nullptr, 0, object->mesh->numIndices(), 0, object->mesh->numWireframeIndices());
    SmartReference<orvo::SceneObject> group = scene->createObject(orvo::fourCC("GRPO"));
    group->name = "Group";
    scene->addObject(group);
    history->sceneOpened();
    group->transform.translation[0] = 2.0f;
    group->propagateTransformChanged();
    history->commitEdit();
    ready = history->main->stepCount() == 2;
  }

  // One step read back without the locker: what undo costs when nothing is reused.
  bool readWithoutCache(int32_t p_delta) {
    std::unique_ptr<orvo::HistoryReadStream> stream(history->main->openReadStream(p_delta));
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
