// The editor's object paste reads its clipboard payloads here: a copy's payload taken apart and
// put back damaged pastes nothing, keeps the scene's uid counter and drops the material the
// damaged paste made, on the shared validated device (materials are GPU resources).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "gpufixture.h"
#include "material/materialcreate.h"
#include "resource/resource.h"
#include "scene/objectpayload.h"
#include "scene/scene.h"
#include "scene/transformsceneobject.h"

namespace {

using namespace orvo;

class EditorObjects : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    scene = nullptr;
    releaseAllResources();
    GpuTest::TearDown();
  }

  // Reads the objects payload p_objects (with the dependency payload p_deps when given).
  std::vector<SmartReference<SceneObject>> paste(const std::vector<uint8_t>& p_objects,
                                                 const std::vector<uint8_t>* p_deps = nullptr) {
    MemoryReadStream objects(p_objects.data(), int64_t(p_objects.size()));
    if (!p_deps) return readObjectPayload(*scene, nullptr, &objects, nullptr);
    MemoryReadStream deps(p_deps->data(), int64_t(p_deps->size()));
    return readObjectPayload(*scene, &deps, &objects, nullptr);
  }

  SmartReference<Scene> scene{new Scene(true)};
};

// A copy's payload, then taken apart and put back damaged: nothing is pasted, the uid counter
// and the material cache stay, and a material the damaged paste made is dropped again.
TEST_F(EditorObjects, DamagedObjectPayloadsPasteNothing) {
  SmartReference<SceneObject> group(new GroupSceneObject(scene.get()));
  group->name = "Cube";
  scene->addObject(group);
  // "Meta" with a count of N, then the given record bytes.
  auto payload = [&](uint32_t p_count, const std::vector<uint8_t>& p_records) {
    MemoryWriteStream out(1024, 1024);
    Serializer serializer(&out);
    Serializer::WriteBlock block("Meta", serializer);
    block.addU32("count", p_count);
    block.finish();
    std::vector<uint8_t> bytes(out.data(), out.data() + out.size());
    bytes.insert(bytes.end(), p_records.begin(), p_records.end());
    return bytes;
  };
  // The copy as the editor writes it: the group's record with the copy mark.
  MemoryWriteStream copied(1024, 1024);
  {
    Serializer serializer(&copied, STREAM_SCENE_FILE);
    ASSERT_TRUE(writeMarkedObject(*scene, serializer, group.get()));
  }
  const std::vector<uint8_t> record(copied.data(), copied.data() + copied.size());
  const uint32_t before = scene->root->getChildCount();
  ASSERT_EQ(paste(payload(1, record)).size(), 1u) << "the copy as it was pastes";
  EXPECT_EQ(scene->root->getChildCount(), before + 1);
  std::vector<uint8_t> cut = record;
  cut.resize(record.size() / 2);
  std::vector<uint8_t> junk(300);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 37 + 11);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"more records announced than held", payload(2, record)},
      {"a record cut in half", payload(1, cut)},
      {"bytes that are no record", payload(4000000000u, junk)},
  };
  // A material the paste would make: it must not stay behind.
  MemoryWriteStream depsOut(1024, 1024);
  {
    Serializer serializer(&depsOut);
    Serializer::WriteBlock deps("Deps", serializer);
    deps.addU32("count", 1);
    deps.finish();
    Serializer::WriteBlock dep("dep", serializer);
    dep.addString("str", kDefaultMaterialText);
    dep.addString("name", "Steel");
    dep.addU32("type", RESOURCE_MATERIAL);
    dep.finish();
  }
  const std::vector<uint8_t> deps(depsOut.data(), depsOut.data() + depsOut.size());
  for (const auto& c : cases) {
    const uint64_t counter = scene->uidCounter;
    const uint32_t children = scene->root->getChildCount();
    EXPECT_TRUE(paste(c.bytes, &deps).empty()) << c.what;
    EXPECT_EQ(scene->root->getChildCount(), children) << c.what;
    EXPECT_EQ(scene->uidCounter, counter) << c.what;
    EXPECT_EQ(findResource("Steel"), nullptr) << c.what;
  }
  // The same material with a whole payload stays.
  ASSERT_EQ(paste(payload(1, record), &deps).size(), 1u);
  EXPECT_NE(findResource("Steel"), nullptr);
}

}  // namespace
