// The scene stream and the undo history on a 2,000-object scene (groups, turntables and fogs
// in a tree of depth 4): writing and reading the whole stream in undo-snapshot mode, a push
// that finds nothing changed and one after a one-field edit, beside memcpy and memcmp of the
// same bytes. Two forms of push: with the scene writer (what an edit costs the application;
// unchanged groups, turntables and fogs are taken from the previous step without being
// written) and replaying the written blocks, as a writer that cannot skip anything would
// write them (every byte again: each unchanged block is compared with the previous step's,
// a changed one staged). The replay is therefore the slower of the two: it measures the
// history's matching of written bytes, which the scene writer's push mostly avoids.
//
// Run from the repository root (the scene's skies and the default material are loaded from
// data/ on the software Vulkan device).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "vulkandevice/vulkandevice.h"
#include "resource/resource.h"
#include "scene/fogsceneobject.h"
#include "scene/history.h"
#include "scene/scene.h"

namespace {

using namespace orvo;

constexpr int kObjects = 2000;

struct Fixture {
  platform::VulkanDevice device;
  SmartReference<Scene> scene;
  FogSceneObject* edited = nullptr;
  std::string bytes;             // the scene in stream mode 1
  std::vector<std::string> blocks;  // the same bytes, block by block
  bool ready = false;

  Fixture() {
    setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new Scene(true);
    std::vector<SceneObject*> parents{scene->root.get()};
    const uint32_t kinds[3] = {fourCC("GRPO"), fourCC("TTBL"), fourCC("FOGO")};
    for (int i = 0; i < kObjects; ++i) {
      SmartReference<SceneObject> object = scene->createObject(kinds[i % 3]);
      object->name = "Object " + std::to_string(i);
      SceneObject* parent = parents[size_t(i) % parents.size()];
      parent->addChild(object, true);
      if (i % 3 == 0 && parents.size() < 400) parents.push_back(object.get());
      if (!edited && i % 3 == 2) edited = static_cast<FogSceneObject*>(object.get());
    }
    bytes = write();
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    size_t at = 0;
    while (at + 16 <= bytes.size()) {
      uint32_t count = 0, size = 0;
      std::memcpy(&count, bytes.data() + at + 8, 4);
      std::memcpy(&size, bytes.data() + at + 12, 4);
      const size_t length = 16 + size_t(count) * 16 + size;
      blocks.push_back(bytes.substr(at, length));
      at += length;
    }
    ready = at == bytes.size();
  }
  ~Fixture() {
    scene = nullptr;
    releaseAllResources();
    if (ready || device.device) platform::destroyGraphicsDevice(device);
  }

  std::string write() {
    MemoryWriteStream out(1 << 20, 1 << 20);
    Serializer serializer(&out, STREAM_UNDO_SNAPSHOT);
    scene->write(serializer);
    return std::string(out.data(), size_t(out.size()));
  }
};

Fixture& fixture() {
  static Fixture s_fixture;
  return s_fixture;
}

#define NEED_FIXTURE(state)                                 \
  Fixture& f = fixture();                                   \
  if (!f.ready) {                                           \
    (state).SkipWithError("no Vulkan device or no scene");  \
    return;                                                 \
  }

void BM_SceneWrite(benchmark::State& state) {
  NEED_FIXTURE(state);
  for (auto _ : state) benchmark::DoNotOptimize(f.write());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_SceneWrite)->Unit(benchmark::kMillisecond);

void BM_SceneRead(benchmark::State& state) {
  NEED_FIXTURE(state);
  SmartReference<Scene> target(new Scene(true));
  for (auto _ : state) {
    MemoryReadStream in(f.bytes.data(), int64_t(f.bytes.size()));
    Serializer serializer(&in, STREAM_UNDO_SNAPSHOT);
    benchmark::DoNotOptimize(target->read(serializer, nullptr));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_SceneRead)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  NEED_FIXTURE(state);
  std::string copy(f.bytes.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), f.bytes.data(), f.bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_Memcmp(benchmark::State& state) {
  NEED_FIXTURE(state);
  const std::string copy = f.bytes;
  for (auto _ : state) benchmark::DoNotOptimize(std::memcmp(copy.data(), f.bytes.data(), f.bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_Memcmp)->Unit(benchmark::kMicrosecond);

// The recorded blocks written back block by block, each flushed as the serializer does.
void replay(const std::vector<std::string>& p_blocks, Serializer& p_serializer) {
  for (const std::string& block : p_blocks) {
    p_serializer.stream->write(block.data(), int64_t(block.size()));
    p_serializer.stream->flush();
  }
}

void BM_PushUnchangedReplay(benchmark::State& state) {
  NEED_FIXTURE(state);
  History history(STREAM_UNDO_SNAPSHOT, 200);
  auto writer = [&](Serializer& p_serializer) { replay(f.blocks, p_serializer); };
  history.push(writer);
  for (auto _ : state) benchmark::DoNotOptimize(history.push(writer));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_PushUnchangedReplay)->Unit(benchmark::kMicrosecond);

void BM_PushOneEditReplay(benchmark::State& state) {
  NEED_FIXTURE(state);
  History history(STREAM_UNDO_SNAPSHOT, 200);
  std::vector<std::string> edited = f.blocks;
  std::string& changed = edited[edited.size() / 2];
  bool flip = false;
  auto writer = [&](Serializer& p_serializer) { replay(edited, p_serializer); };
  history.push(writer);
  for (auto _ : state) {
    flip = !flip;
    changed.back() = char(flip ? 1 : 2);
    benchmark::DoNotOptimize(history.push(writer));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_PushOneEditReplay)->Unit(benchmark::kMicrosecond);

void BM_PushUnchangedScene(benchmark::State& state) {
  NEED_FIXTURE(state);
  History history(STREAM_UNDO_SNAPSHOT, 200);
  auto writer = [&](Serializer& p_serializer) { f.scene->write(p_serializer); };
  history.push(writer);
  for (auto _ : state) benchmark::DoNotOptimize(history.push(writer));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_PushUnchangedScene)->Unit(benchmark::kMillisecond);

void BM_PushOneEditScene(benchmark::State& state) {
  NEED_FIXTURE(state);
  History history(STREAM_UNDO_SNAPSHOT, 200);
  auto writer = [&](Serializer& p_serializer) { f.scene->write(p_serializer); };
  history.push(writer);
  Fog* fog = f.edited->getFog();
  for (auto _ : state) {
    fog->distance += 1.0f;
    benchmark::DoNotOptimize(history.push(writer));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_PushOneEditScene)->Unit(benchmark::kMillisecond);

}  // namespace
