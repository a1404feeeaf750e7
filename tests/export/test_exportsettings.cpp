// The document's export settings as stored: the USD existing-textures choice keeps its three
// values, a file of the two-valued days reads its 1 as "Skip", an unknown value as "Overwrite";
// the selected-only byte is never stored.
#include <gtest/gtest.h>

#include <string>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "exportscenefixture.h"
#include "scene/documentsceneobject.h"

namespace {

using namespace orvo;
using exporttest::ExportScene;

class ExportSettings : public ExportScene {
 protected:
  // The document's blocks written with the given existing-textures byte (or a bool as older
  // files stored it) and read into a fresh document.
  uint8_t roundTrip(const std::function<void(DocumentSceneObject&)>& p_change, bool* r_selected = nullptr) {
    DocumentSceneObject& d = *scene->document;
    p_change(d);
    MemoryWriteStream out(1 << 16, 1 << 16);
    {
      Serializer writer(&out, STREAM_SCENE_FILE);
      d.write(writer);
    }
    const std::string bytes(out.data(), size_t(out.size()));
    SmartReference<DocumentSceneObject> again(new DocumentSceneObject(scene.get()));
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, STREAM_SCENE_FILE);
    again->read(reader);
    if (r_selected) *r_selected = again->exportTargets[EXPORT_OBJ].selectedOnly;
    return again->usdTextureCopy;
  }
};

TEST_F(ExportSettings, ExistingTexturesKeepsThreeChoices) {
  for (const uint8_t value : {0, 1, 2})
    EXPECT_EQ(roundTrip([value](DocumentSceneObject& d) { d.usdTextureCopy = value; }), value);
  EXPECT_EQ(roundTrip([](DocumentSceneObject& d) { d.usdTextureCopy = 7; }), 0);
  bool selected = true;
  roundTrip([](DocumentSceneObject& d) { d.exportTargets[EXPORT_OBJ].selectedOnly = true; }, &selected);
  EXPECT_FALSE(selected);
}

TEST_F(ExportSettings, OlderBoolReadsAsSkip) {
  // A document block as older files wrote it: the choice as a bool field.
  MemoryWriteStream out(1 << 16, 1 << 16);
  {
    Serializer writer(&out, STREAM_SCENE_FILE);
    scene->document->SceneObject::write(writer);
    Serializer::WriteBlock block("DocSO", writer);
    block.addBool("usdRefs", false);
    block.addBool("usdTexCp", true);
    block.finish();
  }
  const std::string bytes(out.data(), size_t(out.size()));
  SmartReference<DocumentSceneObject> read(new DocumentSceneObject(scene.get()));
  MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  read->read(reader);
  EXPECT_EQ(read->usdTextureCopy, 1);
}

}  // namespace
