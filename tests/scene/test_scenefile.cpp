// The scene stream on the shared validated device (materials and skies are GPU resources):
// round trips, hand-written and damaged streams, document settings and fog objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>


#include "anim/animatedpropertyset.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/serializer.h"
#include "gpufixture.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "resource/skyboxresource.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/sceneposing.h"
#include "scene/fogsceneobject.h"
#include "scene/history.h"
#include "scene/lightsceneobject.h"
#include "scene/historyextra.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/skyboxsceneobject.h"
#include "scene/vptool.h"
#include "scene/transformsceneobject.h"
#include "scene/turntablesceneobject.h"
#include "testutil/addresslimit.h"
#include "testutil/tempdir.h"

namespace {

// A tool that is only its type code, for the lists the scene's objects adjust.
class CodedTool : public orvo::VPTool {
 public:
  explicit CodedTool(uint32_t p_code) : m_code(p_code) {}
  uint32_t getTypeCode() const override { return m_code; }
  const char* getName() const override { return "Coded"; }

 private:
  uint32_t m_code;
};

using namespace orvo;

std::string writeScene(Scene& r_scene, uint16_t p_mode = 0) {
  MemoryWriteStream out(1 << 16, 1 << 16);
  Serializer serializer(&out, p_mode);
  EXPECT_TRUE(r_scene.write(serializer));
  return std::string(out.data(), size_t(out.size()));
}

int readScene(Scene& r_scene, const std::string& p_bytes, uint16_t p_mode = 0, std::string* r_error = nullptr) {
  MemoryReadStream in(p_bytes.data(), int64_t(p_bytes.size()));
  Serializer serializer(&in, p_mode);
  return r_scene.read(serializer, nullptr, r_error);
}

// Builds streams by hand, block by block.
struct Builder {
  MemoryWriteStream out{4096, 4096};
  Serializer s{&out};

  void header(bool p_idCount = true, bool p_timeData = true, uint64_t p_counter = 100) {
    Serializer::WriteBlock block("SHeader", s);
    block.addI32("appVers", 4064);
    if (p_idCount) block.addU64("IDCount", p_counter);
    if (p_timeData) block.addBool("TimeData", false);
    block.finish();
    Serializer::WriteBlock time("TimeData", s);
    time.addFloat("fps", 24.0f);
    time.addU32("frames", 48);
    time.finish();
  }
  void empty(const char* p_name) {
    Serializer::WriteBlock block(p_name, s);
    block.finish();
  }
  // An object's header and "SObject" block; its own blocks and "SChilds" follow by hand.
  void object(const char* p_code, const char* p_name, uint64_t p_uid, uint32_t p_flags = 0) {
    Serializer::WriteBlock header("SObjHdr", s);
    header.addU32("typeID", uint32_t(p_code[0]) << 24 | uint32_t(p_code[1]) << 16 | uint32_t(p_code[2]) << 8 |
                                uint32_t(p_code[3]));
    header.finish();
    Serializer::WriteBlock block("SObject", s);
    block.addString("name", p_name);
    block.addU32("flags", p_flags);
    block.addU64("uid", p_uid);
    block.finish();
  }
  void children(uint32_t p_count) {
    Serializer::WriteBlock block("SChilds", s);
    block.addU32("count", p_count);
    block.finish();
  }
  std::string bytes() { return std::string(out.data(), size_t(out.size())); }
};

// The step a history's read stream now names, as one byte string.
std::string readAll(History& r_history, int32_t p_delta) {
  std::unique_ptr<HistoryReadStream> stream(r_history.openReadStream(p_delta));
  if (!stream) return "none";
  std::string bytes(size_t(stream->size()), '\0');
  EXPECT_EQ(stream->read(bytes.data(), stream->size()), stream->size());
  return bytes;
}

std::vector<std::string> childNames(const SceneObject* p_object) {
  std::vector<std::string> names;
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) names.push_back(child->name);
  return names;
}

class SceneFiles : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    scene = nullptr;
    releaseAllResources();
    GpuTest::TearDown();
  }

  SmartReference<Scene> scene{new Scene(true)};
};

TEST_F(SceneFiles, RichSceneRoundTripsByteForByte) {
  SmartReference<SceneObject> group = scene->createObject(fourCC("GRPO"));
  group->name = "Group 1";
  group->flags |= SOF_COLLAPSED | SOF_LOCKED;
  scene->addObject(group);
  SmartReference<SceneObject> turntable = scene->createObject(fourCC("TTBL"));
  turntable->name = "Spin";
  group->addChild(turntable, true);
  turntable->getPropertySet()->findAnimatedProperty("Spin Rate", nullptr, true)->keys.setKeyFrame(90.0, 12, 0);
  SmartReference<SceneObject> fog = scene->createObject(fourCC("FOGO"));
  fog->name = "Haze";
  static_cast<FogSceneObject*>(fog.get())->getFog()->distance = 250.0f;
  turntable->addChild(fog, true);
  fog->setHidden(true, true);
  scene->document->sceneUnits = 4;
  scene->document->exportTargets[EXPORT_OBJ].path = "/somewhere/model.obj";
  scene->previousPath = "/old/place/scene.qxscene";
  SmartReference<MaterialGroup> palette(new MaterialGroup("Metals"));
  palette->collapsed = true;
  scene->materialGroups.push_back(palette);
  static_cast<MaterialResource*>(findResource("Default"))->setMaterialGroup(palette.get());
  const uint64_t counter = scene->uidCounter;

  for (uint16_t mode : {uint16_t(0), uint16_t(1)}) {
    const std::string first = writeScene(*scene, mode);
    SmartReference<Scene> copy(new Scene(true));
    ASSERT_EQ(readScene(*copy, first, mode), 1);
    EXPECT_EQ(writeScene(*copy, mode), first) << "mode " << mode;
    if (mode != 0) continue;
    EXPECT_EQ(copy->uidCounter, counter);
    SceneObject* haze = copy->findObjectByPath("Scene/Group 1/Spin/Haze");
    ASSERT_NE(haze, nullptr);
    EXPECT_EQ(haze->uid, fog->uid);
    EXPECT_TRUE(haze->isEffectivelyHidden());
    EXPECT_TRUE(copy->fogs.empty()) << "a hidden fog stays out of the fog list";
    ASSERT_EQ(copy->materialGroups.size(), 1u);
    EXPECT_EQ(copy->materialGroups[0]->name, "Metals");
    EXPECT_EQ(copy->materialGroups[0]->members().size(), 1u);
    EXPECT_EQ(copy->document->sceneUnits, 4);
    EXPECT_EQ(copy->document->exportTargets[EXPORT_OBJ].path, "/somewhere/model.obj");
    EXPECT_EQ(copy->timeline.frameCount, scene->timeline.frameCount);
  }
}

// Objects under a group scaled to 0 read back where they were, and reading them (a file or an
// undo step) logs nothing about the group's space: its warning fired before each object was
// read and named none.
TEST_F(SceneFiles, ObjectsUnderAGroupScaledToZeroReadBackWithoutAWarning) {
  SmartReference<SceneObject> group = scene->createObject(fourCC("GRPO"));
  group->name = "Flat";
  scene->addObject(group);
  matrix flat = matrix::identity();
  flat.m[0] = flat.m[5] = flat.m[10] = 0.0f;
  group->setLocalTransform(flat);
  SmartReference<SceneObject> leaf = scene->createObject(fourCC("GRPO"));
  leaf->name = "Leaf";
  group->addChild(leaf, false);
  matrix moved = matrix::identity();
  moved.m[12] = 1.0f;
  moved.m[13] = 2.0f;
  moved.m[14] = 3.0f;
  leaf->setLocalTransform(moved);
  for (uint16_t mode : {uint16_t(0), uint16_t(1)}) {
    const std::string bytes = writeScene(*scene, mode);
    SmartReference<Scene> copy(new Scene(true));
    const uint32_t from = logEntryCount();
    ASSERT_EQ(readScene(*copy, bytes, mode), 1);
    for (uint32_t i = from; i < logEntryCount(); ++i) {
      LogEntry entry;
      if (getLogEntry(i, entry)) {
        EXPECT_EQ(entry.text.find("cannot be inverted"), std::string::npos) << entry.text;
      }
    }
    SceneObject* read = copy->findObjectByPath("Scene/Flat/Leaf");
    ASSERT_NE(read, nullptr) << "mode " << mode;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(read->getLocalTransform().m[i], moved.m[i]) << i;
  }
}

// Counts the flushes of a scene write: one chunk of an undo step per flushed block.
class FlushCount : public MemoryWriteStream {
 public:
  FlushCount() : MemoryWriteStream(1 << 16, 1 << 16) {}
  bool flush() override {
    if (tell() != flushedAt) ++flushes;
    flushedAt = tell();
    return true;
  }
  size_t flushes = 0;
  int64_t flushedAt = 0;
};

// The scene's undo stream now, as one string and as its number of flushed blocks.
std::string undoStream(Scene& r_scene, size_t& r_blocks) {
  FlushCount blocks;
  Serializer serializer(&blocks, STREAM_UNDO_SNAPSHOT);
  EXPECT_TRUE(r_scene.write(serializer));
  r_blocks = blocks.flushes;
  return std::string(blocks.data(), size_t(blocks.size()));
}

// Turns the check of reused blocks on (or leaves it off) for a test and restores it.
struct ReuseCheck {
  explicit ReuseCheck(bool p_on = true) { setHistoryReuseCheck(p_on); }
  ~ReuseCheck() { setHistoryReuseCheck(false); }
};

// Edits through every kind of path between undo pushes (setters, keys, public fields written
// directly, names, property selection, visibility, objects added, inserted before the others
// and removed): each step holds exactly the scene's undo stream, one chunk per block, whether
// its objects' blocks were written again or taken from the step before, and undo and redo read
// every step back. The check of reused blocks finds nothing; the steps are the same without it.
void undoStepsHoldTheSceneStream(SmartReference<Scene>& scene, bool p_check) {
  ReuseCheck check(p_check);
  const HistoryReuseCounts before = historyReuseCounts();
  SmartReference<SceneObject> turntable = scene->createObject(fourCC("TTBL"));
  scene->addObject(turntable);
  SmartReference<SceneObject> fog = scene->createObject(fourCC("FOGO"));
  turntable->addChild(fog, true);
  SmartReference<SceneObject> group = scene->createObject(fourCC("GRPO"));
  scene->addObject(group);
  SmartReference<SceneObject> added;
  auto* spinner = static_cast<TurntableSceneObject*>(turntable.get());
  AnimatedProperty* spin = turntable->getPropertySet()->findAnimatedProperty("Spin Rate", nullptr, true);
  ASSERT_NE(spin, nullptr);
  const std::vector<std::function<void()>> edits = {
      [&] { spin->keys.setKeyFrame(90.0, 12, 0); },
      [&] { spin->keys.setKeyFrame(45.0, 30, 1); },
      [&] { static_cast<FogSceneObject*>(fog.get())->getFog()->distance = 250.0f; },
      [&] { spin->setSelected(1); },
      [&] { fog->name = "Haze"; },
      [&] { scene->addObject(added = scene->createObject(fourCC("GRPO"))); },
      [&] { spin->keys.removeKeyFrames(0, 1); },
      [&] { spinner->setSpinRate(12.0f); },
      [&] { spinner->enabled = false; },
      [&] { turntable->flags |= SOF_LOCKED; },
      [&] { static_cast<TransformSceneObject*>(group.get())->setTranslation({1.0f, 2.0f, 3.0f}); },
      [&] { fog->transform.pivot[1] = 0.5f; },
      // Values from a matrix, the matrix itself rebuilt from them only later.
      [&] {
        // A rotation, then a scale along the parent's axes: a sheared matrix the values only
        // approximate.
        const float degrees[3] = {10.0f, 20.0f, 30.0f};
        matrix m = eulerRotationMatrix(degrees);
        const float scale[3] = {1.0f, 2.0f, 0.5f};
        for (int row = 0; row < 3; ++row)
          for (int c = 0; c < 3; ++c) m.m[4 * row + c] *= scale[c];
        group->transform.setFromMatrix(m);
      },
      [&] { group->transform.updateMatrix(); },
      [&] { fog->setHidden(true, true); },
      [&] { scene->root->insertChild(scene->createObject(fourCC("FOGO")), 0); },
      [&] { scene->root->removeChild(added.get()); },
      [&] { group->uid += 1000; },
      [] {},
  };
  History history(STREAM_UNDO_SNAPSHOT, 200);
  auto writer = [&](Serializer& p_serializer) { scene->write(p_serializer); };
  std::vector<std::string> snapshots;
  for (size_t i = 0; i <= edits.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) edits[i - 1]();
    const bool changed = history.push(writer);
    EXPECT_EQ(changed, i < edits.size()) << "only the empty edit records nothing";
    if (!changed) continue;
    size_t blocks = 0;
    snapshots.push_back(undoStream(*scene, blocks));
    EXPECT_EQ(history.currentStep()->chunks.size(), blocks);
    EXPECT_EQ(readAll(history, 0), snapshots.back());
  }
  for (size_t i = snapshots.size() - 1; i-- > 0;) EXPECT_EQ(readAll(history, -1), snapshots[i]) << "undo to " << i;
  for (size_t i = 1; i < snapshots.size(); ++i) EXPECT_EQ(readAll(history, 1), snapshots[i]) << "redo to " << i;

  // A push after an undo compares with an older step than the objects last wrote to.
  readAll(history, -2);
  fog->name = "Mist";
  EXPECT_TRUE(history.push(writer));
  size_t blocks = 0;
  EXPECT_EQ(readAll(history, 0), undoStream(*scene, blocks));
  spinner->setSpinRate(5.0f);
  EXPECT_TRUE(history.push(writer));
  EXPECT_EQ(readAll(history, 0), undoStream(*scene, blocks));
  EXPECT_EQ(history.currentStep()->chunks.size(), blocks);

  const HistoryReuseCounts& after = historyReuseCounts();
  EXPECT_GT(after.reused, before.reused + 20) << "unchanged objects were taken from the step before";
  EXPECT_GT(after.written, before.written) << "changed objects were written again";
  EXPECT_EQ(after.mismatched, before.mismatched);
}

TEST_F(SceneFiles, UndoStepsHoldTheSceneStreamBlockForBlock) {
  {
    SCOPED_TRACE("checked");
    undoStepsHoldTheSceneStream(scene, true);
  }
  scene = new Scene(true);
  SCOPED_TRACE("unchecked");
  undoStepsHoldTheSceneStream(scene, false);
}

// A change the object's summary does not cover (a property renamed in place) is caught by the
// check: the object is written again, the difference logged, and the step is the scene's stream.
TEST_F(SceneFiles, TheReuseCheckWritesAnObjectChangedUnnoticed) {
  ReuseCheck check;
  SmartReference<SceneObject> turntable = scene->createObject(fourCC("TTBL"));
  scene->addObject(turntable);
  AnimatedProperty* spin = turntable->getPropertySet()->findAnimatedProperty("Spin Rate", nullptr, true);
  ASSERT_NE(spin, nullptr);
  History history(STREAM_UNDO_SNAPSHOT, 200);
  auto writer = [&](Serializer& p_serializer) { scene->write(p_serializer); };
  ASSERT_TRUE(history.push(writer));
  EXPECT_FALSE(history.push(writer));
  const uint64_t mismatched = historyReuseCounts().mismatched;
  spin->name = "Spin Speed";
  clearLastLogError();
  EXPECT_TRUE(history.push(writer));
  EXPECT_EQ(historyReuseCounts().mismatched, mismatched + 1);
  EXPECT_NE(std::string(getLastLogError()).find("changed without the change being noticed"), std::string::npos);
  size_t blocks = 0;
  EXPECT_EQ(readAll(history, 0), undoStream(*scene, blocks));
  EXPECT_EQ(history.currentStep()->chunks.size(), blocks);
}

TEST_F(SceneFiles, MissingHeaderFailsAndLeavesTheSceneCleared) {
  Builder b;
  b.empty("SObjList");
  b.object("DOCO", "Scene", 1);
  b.children(0);
  clearLastLogError();
  std::string error;
  EXPECT_EQ(readScene(*scene, b.bytes(), 0, &error), 0);
  EXPECT_STREQ(getLastLogError(), "cannot find scene file header (invalid file?)");
  EXPECT_EQ(error, "cannot find scene file header (invalid file?)");
  EXPECT_FALSE(scene->root);
  // Not a scene at all, and nothing at all.
  EXPECT_EQ(readScene(*scene, std::string(100, 'x')), 0);
  EXPECT_EQ(readScene(*scene, std::string()), 0);
}

// A stream whose objects need more memory than is left (20,000 groups read under a limit on
// the address space a little above what the process holds) is refused and leaves the scene
// cleared, instead of the exception ending the program; with the memory back it reads whole.
TEST_F(SceneFiles, AStreamLargerThanTheMemoryLeftIsRefused) {
  for (int i = 0; i < 20000; ++i) {
    SmartReference<SceneObject> group = scene->createObject(fourCC("GRPO"));
    group->name = "Group " + std::to_string(i);
    scene->addObject(group);
  }
  const std::string bytes = writeScene(*scene);
  // The scene written stays, so that the heap has no room left over from it; the reader's
  // first step (waiting for the GPU) is taken once before, as the validation layer starts a
  // thread on it.
  SmartReference<Scene> copy(new Scene(true));
  cpr::Render::finish();
  kvtest::AddressSpaceLimit limit(size_t(8) << 20);
  if (!limit.isSet()) GTEST_SKIP() << "no limit on the address space here";
  std::string error;
  int result = 1;
  try {
    result = readScene(*copy, bytes, 0, &error);
  } catch (const std::exception& e) {
    limit.lift();
    ADD_FAILURE() << "the reader let an exception out: " << e.what();
  }
  limit.lift();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, "cannot read the scene: not enough memory");
  EXPECT_FALSE(copy->root);
  ASSERT_EQ(readScene(*copy, bytes), 1);
  EXPECT_EQ(copy->root->getChildCount(), scene->root->getChildCount());
}

// A 2 x 2 picture of grey 200 written as an image file.
bool writeGreyPicture(const std::string& p_path) {
  ImageDesc desc;
  desc.width = desc.height = 2;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  if (!image) return false;
  std::memset(image->level(0, 0).data, 200, 16);
  return saveImageFileConverted(image, p_path.c_str());
}

// An autosave stores its paths relative to the folder of the scene it was made from and names
// that folder in "pathPrev"; read from the autosave folder, the scene still finds its files
// there. An undo snapshot adds no folder.
//
//   T/proj/a.qxscene   the scene, its resource folder T/proj/
//   T/proj/tex/t.png   its texture, stored as "tex/t.png"
//   T/auto/a_001.qxscene  the autosave, read with T/auto/ as the resource folder
TEST_F(SceneFiles, AnAutosaveFindsItsFilesInTheFolderItWasMadeFrom) {
  kvtest::TempDir dir;
  const std::string project = dir.file("proj/"), autosaves = dir.file("auto/");
  ASSERT_TRUE(std::filesystem::create_directories(project + "tex") && std::filesystem::create_directories(autosaves));
  ASSERT_TRUE(writeGreyPicture(project + "tex/t.png"));

  const std::string keptFolder = getResourceFolder();
  setResourceFolder(project.c_str());
  const std::string body = "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex fileFull \"" + project +
                           "tex/t.png\" srgb 1 filter 1 mip 1 aniso 4 wrap 1 visible 1 @EndTex\n@End\n"
                           "@Sub SRMerge = SRMerge\n@End\n";
  SmartReference<MaterialResource> made = createMaterial("Painted", body.c_str(), true);
  ASSERT_TRUE(made);
  scene->previousPath = project;
  const std::string autosave = writeScene(*scene, 0), snapshot = writeScene(*scene, 1);
  ASSERT_NE(autosave.find("file \"tex/t.png\""), std::string::npos) << made->toString();
  ASSERT_EQ(autosave.find("fileFull"), std::string::npos) << "the relative path alone names the texture";
  made = nullptr;

  struct Case {
    uint16_t mode;
    const std::string* bytes;
    bool searched;
  } cases[] = {{0, &autosave, true}, {1, &snapshot, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    scene->clear();
    releaseAllResources();
    clearMissingFiles();
    setResourceFolder(autosaves.c_str());
    enterSearchPathScope((autosaves + "a_001.qxscene").c_str());
    const size_t before = searchPaths().size();
    EXPECT_EQ(readScene(*scene, *c.bytes, c.mode), 1);
    std::vector<std::string> added(searchPaths().begin() + std::ptrdiff_t(before), searchPaths().end());
    popSearchPathScope();
    if (!c.searched) {
      EXPECT_TRUE(added.empty()) << "an undo snapshot adds no search folder";
      continue;
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], project) << "the folder the autosave was made from is searched";
    EXPECT_TRUE(missingFiles().empty()) << missingFiles().front().storedPath;
    auto* painted = static_cast<MaterialResource*>(findResource("Painted"));
    ASSERT_NE(painted, nullptr);
    const std::string text = painted->toString();
    EXPECT_NE(text.find("fileFull \"" + project + "tex/t.png\""), std::string::npos) << text;
  }
  clearMissingFiles();
  setResourceFolder(keptFolder.c_str());
}

// A scene opened while its textures are away (an unmounted drive) and saved, then saved again
// into another folder, still names them: once the files are back the material's map, the
// catcher's fade map, the light's gel, the backdrop's picture and the sky file load.
TEST_F(SceneFiles, TexturesMissingWhenReadAreWrittenBackAndFoundLater) {
  kvtest::TempDir dir;
  const std::string project = dir.file("proj/"), other = dir.file("other/deeper/");
  ASSERT_TRUE(std::filesystem::create_directories(project + "tex") && std::filesystem::create_directories(other));
  const std::string texture = project + "tex/t.png";
  ASSERT_TRUE(writeGreyPicture(texture));

  const std::string keptFolder = getResourceFolder();
  setResourceFolder(project.c_str());
  const std::string body = "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file \"tex/t.png\" srgb 1 filter 1 mip 1 "
                           "aniso 4 wrap 1 visible 0 @EndTex\n@End\n@Sub SRMerge = SRMerge\n@End\n";
  ASSERT_TRUE(createMaterial("Painted", body.c_str(), true));
  SmartReference<SceneObject> catcher = scene->createObject(fourCC("SCAO"));
  ASSERT_TRUE(catcher);
  catcher->name = "Catcher";
  scene->addObject(catcher);
  ASSERT_TRUE(static_cast<ShadowCatcherSceneObject*>(catcher.get())->setFadeTexture(texture, true));
  SmartReference<SceneObject> light = scene->createObject(fourCC("LITO"));
  SmartReference<SceneObject> backdrop = scene->createObject(fourCC("BDRO"));
  ASSERT_TRUE(light && backdrop);
  light->name = "Light";
  backdrop->name = "Backdrop";
  scene->addObject(light);
  scene->addObject(backdrop);
  static_cast<LightSceneObject*>(light.get())->getLight()->gelTexture =
      getTextureResource(texture.c_str(), cpr::TextureDesc(), 0, true);
  static_cast<BackdropSceneObject*>(backdrop.get())->backdrop.image =
      getTextureResource(texture.c_str(), cpr::TextureDesc(), 0, true);
  SmartReference<SkyBoxResource> studio = getSkyBoxResource("data/sky/preview.qxsky");
  ASSERT_TRUE(studio && studio->saveFile((project + "studio.qxsky").c_str()));
  SmartReference<SceneObject> sky = scene->createObject(fourCC("SKYO"));
  ASSERT_TRUE(sky);
  sky->name = "Studio";
  scene->addObject(sky);
  ASSERT_TRUE(static_cast<SkyBoxSceneObject*>(sky.get())->loadSky(project + "studio.qxsky"));
  std::string saved = writeScene(*scene);

  // Away: read and saved twice, the second time into another folder.
  std::filesystem::rename(texture, project + "away.png");
  std::filesystem::rename(project + "studio.qxsky", project + "away.qxsky");
  for (const std::string& folder : {project, other}) {
    scene->clear();
    releaseAllResources();
    clearMissingFiles();
    setResourceFolder(project.c_str());
    ASSERT_EQ(readScene(*scene, saved), 1);
    SceneObject* away = scene->findObjectByPath("Catcher");
    ASSERT_TRUE(away);
    bool enabled = false;
    EXPECT_FALSE(static_cast<ShadowCatcherSceneObject*>(away)->getFadeTexture(enabled)) << "nothing to sample";
    setResourceFolder(folder.c_str());
    saved = writeScene(*scene);
  }
  EXPECT_NE(saved.find("../../proj/tex/t.png"), std::string::npos) << "relative to the folder saved into";

  std::filesystem::rename(project + "away.png", texture);
  std::filesystem::rename(project + "away.qxsky", project + "studio.qxsky");
  scene->clear();
  releaseAllResources();
  clearMissingFiles();
  setResourceFolder(other.c_str());
  ASSERT_EQ(readScene(*scene, saved), 1);
  auto* painted = static_cast<MaterialResource*>(findResource("Painted"));
  ASSERT_NE(painted, nullptr);
  const std::string text = painted->toString();
  EXPECT_NE(text.find("fileFull \"" + texture + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("visible 0"), std::string::npos) << "the toggle is kept: " << text;
  SceneObject* found = scene->findObjectByPath("Catcher");
  ASSERT_TRUE(found);
  bool enabled = false;
  SmartReference<TextureResource> fade = static_cast<ShadowCatcherSceneObject*>(found)->getFadeTexture(enabled);
  ASSERT_TRUE(fade);
  EXPECT_EQ(std::string(fade->name()), texture);
  EXPECT_TRUE(enabled);
  const TextureResource* gel =
      static_cast<LightSceneObject*>(scene->findObjectByPath("Light"))->getLight()->gelTexture.get();
  const TextureResource* picture =
      static_cast<BackdropSceneObject*>(scene->findObjectByPath("Backdrop"))->backdrop.image.get();
  ASSERT_TRUE(gel && picture) << "the light's gel and the backdrop's picture are back";
  EXPECT_EQ(std::string(gel->name()), texture);
  EXPECT_EQ(std::string(picture->name()), texture);
  const SkyBoxResource* back = static_cast<SkyBoxSceneObject*>(scene->findObjectByPath("Studio"))->getSky();
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->name()), project + "studio.qxsky");
  clearMissingFiles();
  setResourceFolder(keptFolder.c_str());
}

TEST_F(SceneFiles, OldHeaderRepairsDuplicateUidsAndReadsTheTimeline) {
  Builder b;
  b.header(/*idCount*/ false, /*timeData stored as 0*/ true);
  b.empty("SObjList");
  b.object("DOCO", "Scene", 7);
  b.children(3);
  b.object("GRPO", "A", 9);
  b.children(0);
  b.object("GRPO", "B", 9);
  b.children(0);
  b.object("GRPO", "C", 2000000);
  b.children(0);
  ASSERT_EQ(readScene(*scene, b.bytes()), 1);
  EXPECT_FLOAT_EQ(scene->timeline.fps, 24.0f) << "\"TimeData\" stored as 0 still reads the timeline";
  EXPECT_EQ(scene->timeline.frameCount, 48u);
  SceneObject* a = scene->findObjectByName("A");
  SceneObject* bObject = scene->findObjectByName("B");
  ASSERT_TRUE(a && bObject);
  EXPECT_EQ(a->uid, 9u) << "the first in tree order keeps a duplicated uid";
  EXPECT_NE(bObject->uid, 9u);
  // The counter starts at 1000000 without "IDCount" and ends above every uid read.
  EXPECT_GT(bObject->uid, 2000000u);
  EXPECT_GE(scene->uidCounter, bObject->uid);
}

TEST_F(SceneFiles, UnknownKindIsSkippedWithItsSubtreeAndSiblingsStillLoad) {
  Builder b;
  b.header();
  b.empty("SObjList");
  b.object("DOCO", "Scene", 1);
  b.children(3);
  b.object("QQQO", "Unknown", 2);
  b.empty("QqqSO");
  b.children(2);
  b.object("GRPO", "Inner", 3);
  b.children(0);
  b.object("ZZZZ", "Deeper", 4);
  b.children(0);
  b.object("GRPO", "Sibling", 5);
  b.children(0);
  b.object("FOGO", "Fog", 6);
  {
    // A fog block without "diff" keeps the dispersion of a new fog.
    Serializer::WriteBlock fog("FogSO", b.s);
    fog.addFloat("dist", 33.0f);
    fog.finish();
  }
  b.children(0);
  ASSERT_EQ(readScene(*scene, b.bytes()), 1);
  EXPECT_EQ(childNames(scene->root.get()), (std::vector<std::string>{"Sibling", "Fog"}));
  auto* fog = static_cast<FogSceneObject*>(scene->findObjectByName("Fog"));
  ASSERT_NE(fog, nullptr);
  EXPECT_FLOAT_EQ(fog->getFog()->distance, 33.0f);
  EXPECT_FLOAT_EQ(fog->getFog()->dispersion, 0.2f);
  EXPECT_EQ(scene->fogs.size(), 1u);

  // A type that no build names (bytes other than capitals and digits, a flipped bit) is a
  // damaged one: the object is left out as well, but the stream is damaged.
  Builder damaged;
  damaged.header();
  damaged.empty("SObjList");
  damaged.object("DOCO", "Scene", 1);
  damaged.children(2);
  damaged.object("G\x01PO", "Broken", 2);
  damaged.children(0);
  damaged.object("GRPO", "After", 3);
  damaged.children(0);
  ASSERT_EQ(readScene(*scene, damaged.bytes()), 0);
  EXPECT_NE(scene->readDamage.find("holds the type 0x4701504F, which names no kind; the object is left out"),
            std::string::npos)
      << scene->readDamage;
  EXPECT_EQ(childNames(scene->root.get()), std::vector<std::string>{"After"});
}

// A material whose text makes no material (no merge section, or no material text at all) is
// named in an error; the scene still opens, with the other materials as stored.
TEST_F(SceneFiles, AMaterialTextThatMakesNoMaterialIsReportedByName) {
  const std::string good = createMaterial("Template", nullptr, false)->toString();
  releaseAllResources();
  for (const char* body : {"@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.25 0.125\n@End\n", "", "garbage here"}) {
    Builder b;
    b.header();
    {
      Serializer::WriteBlock list("SMatList", b.s);
      list.addU32("matCount", 2);
      list.finish();
    }
    for (const auto& [name, text] : {std::pair<const char*, std::string>{"Good", good}, {"Broken", body}}) {
      Serializer::WriteBlock block("SMat", b.s);
      block.addString("name", name);
      block.addString("body", text.c_str());
      block.finish();
    }
    b.empty("SObjList");
    b.object("DOCO", "Scene", 1);
    b.children(0);
    clearLastLogError();
    ASSERT_EQ(readScene(*scene, b.bytes()), 1) << body;
    EXPECT_STREQ(getLastLogError(),
                 "Scene::read - the material 'Broken' cannot be read from the scene (its text makes no material); "
                 "objects that use it show the default material")
        << body;
    Resource* kept = findResource("Good");
    ASSERT_TRUE(kept && kept->typeCode() == RESOURCE_MATERIAL);
    EXPECT_EQ(static_cast<MaterialResource*>(kept)->toString(), good);
  }
}

TEST_F(SceneFiles, ObjectsReadOnlyTheirOwnBlocks) {
  // The group has no "SObject" block of its own: it must not take its child's. The document
  // has six "ExForm" blocks: the seventh target keeps its default and the next object loads.
  Builder b;
  b.header();
  b.empty("SObjList");
  b.object("DOCO", "Scene", 1);
  {
    Serializer::WriteBlock doc("DocSO", b.s);
    doc.addBool("usdRefs", true);
    doc.addBool("drawWire", true);
    doc.addFloats("bgcolor", std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}.data(), 4);
    doc.finish();
  }
  for (int i = 0; i < 6; ++i) {
    Serializer::WriteBlock form("ExForm", b.s);
    form.addString("exPath", "/x/" + std::to_string(i) + ".bin");
    form.finish();
  }
  b.children(1);
  {
    Serializer::WriteBlock header("SObjHdr", b.s);
    header.addU32("typeID", fourCC("GRPO"));
    header.finish();
  }
  b.children(1);
  b.object("GRPO", "Child", 3);
  b.children(0);
  const std::string defaultLast = scene->document->exportTargets[EXPORT_SCENE_BUNDLE].path;
  ASSERT_EQ(readScene(*scene, b.bytes()), 1);
  ASSERT_TRUE(scene->document);
  EXPECT_EQ(scene->document->exportTargets[0].path, "/x/0.bin");
  EXPECT_EQ(scene->document->exportTargets[5].path, "/x/5.bin");
  EXPECT_EQ(scene->document->exportTargets[EXPORT_SCENE_BUNDLE].path, defaultLast);
  // "drawWire" in the document block: a render object "Render" joins the document.
  ASSERT_TRUE(scene->render);
  EXPECT_EQ(scene->render->name, "Render");
  EXPECT_TRUE(scene->render->options.wireframe);
  EXPECT_FLOAT_EQ(scene->render->options.backgroundColor[2], 0.75f);
  ASSERT_EQ(scene->root->getChildCount(), 2u);
  SceneObject* group = scene->root->getChild(1).get();
  EXPECT_EQ(group->name, "") << "the group's reads stop at its own \"SChilds\"";
  EXPECT_EQ(childNames(group), std::vector<std::string>{"Child"});
}

TEST_F(SceneFiles, HostileCountsAndDepthsFailCleanly) {
  {
    // Counts far beyond the blocks present: every loop ends at the first missing block, and
    // the children announced but absent make the stream damaged.
    Builder b;
    b.header();
    {
      Serializer::WriteBlock list("SMatList", b.s);
      list.addU32("matCount", 0xFFFFFFFFu);
      list.addU32("grpCount", 0xFFFFFFFFu);
      list.addBool("animMats", true);
      list.finish();
    }
    b.empty("SObjList");
    b.object("DOCO", "Scene", 1);
    b.children(0xFFFFFFFFu);
    b.object("GRPO", "Only", 2);
    b.children(0xFFFFFFFFu);
    ASSERT_EQ(readScene(*scene, b.bytes()), 0);
    EXPECT_EQ(scene->readDamage, "object \"Only\" announces 4294967295 children, but the stream holds 0; 2 objects recovered");
    EXPECT_EQ(childNames(scene->root.get()), std::vector<std::string>{"Only"});
    EXPECT_TRUE(scene->materialGroups.empty());
  }
  {
    Builder b;
    b.header();
    b.empty("SObjList");
    for (int i = 0; i < 10100; ++i) {
      b.object("GRPO", "Level", uint64_t(i + 1));
      b.children(1);
    }
    clearLastLogError();
    EXPECT_EQ(readScene(*scene, b.bytes()), 0);
    EXPECT_NE(std::string(getLastLogError()).find("nested deeper than 10000 levels"), std::string::npos);
    EXPECT_FALSE(scene->root);
  }
}

// Depth of the tree below p_object: 0 for an object without children.
size_t treeDepth(SceneObject* p_object) {
  size_t depth = 0;
  while (p_object->getChildCount()) {
    p_object = p_object->getChild(p_object->getChildCount() - 1).get();
    ++depth;
  }
  return depth;
}

TEST_F(SceneFiles, DeepTreesReadBackOrAreNotWritten) {
  // A chain of thousands of nested groups, as a deep model import gives, reads back whole from
  // a file and from an undo snapshot.
  SmartReference<Scene> source(new Scene(true));
  SmartReference<SceneObject> top = source->createObject(fourCC("GRPO"));
  source->addObject(top);
  SceneObject* last = top.get();
  for (int i = 1; i < 3000; ++i) {
    SmartReference<SceneObject> group = source->createObject(fourCC("GRPO"));
    last->addChild(group, true);
    last = group.get();
  }
  last->name = "Bottom";
  const size_t depth = treeDepth(source->root.get());
  for (uint16_t mode : {uint16_t(0), uint16_t(1)}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ASSERT_EQ(readScene(*scene, writeScene(*source, mode), mode), 1);
    EXPECT_EQ(treeDepth(scene->root.get()), depth);
    EXPECT_EQ(scene->findObjectByName("Bottom")->uid, last->uid);
  }
  // A tree deeper than the reader takes is not written: the save fails instead of leaving a
  // file that cannot be opened.
  for (int i = 0; i < 7100; ++i) {
    SmartReference<SceneObject> group = source->createObject(fourCC("GRPO"));
    last->addChild(group, true);
    last = group.get();
  }
  MemoryWriteStream out(1 << 16, 1 << 16);
  Serializer serializer(&out, 0);
  clearLastLogError();
  EXPECT_FALSE(source->write(serializer));
  EXPECT_EQ(out.size(), 0);
  EXPECT_NE(std::string(getLastLogError()).find("nested deeper than 10000 levels"), std::string::npos);
}

TEST_F(SceneFiles, StreamsCutShortAreReportedDamagedWithWhatWasRecovered) {
  // Every prefix of a real scene, in both stream modes, fails: not a scene, or damaged; the
  // whole stream reads.
  SmartReference<Scene> source(new Scene(true));
  source->addObject(source->createObject(fourCC("FOGO")));
  SmartReference<SceneObject> group = source->createObject(fourCC("GRPO"));
  source->addObject(group);
  group->addChild(source->createObject(fourCC("TTBL")), true);
  setLogConsole(nullptr, false);
  for (uint16_t mode : {uint16_t(0), uint16_t(1)}) {
    const std::string full = writeScene(*source, mode);
    // Every 31st byte, and every byte of the last object's blocks.
    for (size_t cut = 0; cut < full.size(); cut += cut + 200 < full.size() ? 31 : 1) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " cut at " + std::to_string(cut));
      ASSERT_EQ(readScene(*scene, full.substr(0, cut), mode), 0);
      if (scene->root) {
        EXPECT_NE(scene->readDamage, "") << "objects are only kept from a damaged stream";
      }
    }
    EXPECT_EQ(readScene(*scene, full, mode), 1);
    EXPECT_EQ(scene->readDamage, "");
  }
  setLogConsole(stdout, false);

  // What each kind of damage reports, on hand-made streams and a saved scene cut at 1000 bytes.
  auto upTo = [](Builder& b, const char* p_block) {
    const std::string bytes = b.bytes();
    return bytes.substr(0, bytes.find(p_block));
  };
  Builder noList;
  noList.header();
  Builder noChildList;
  noChildList.header();
  noChildList.empty("SObjList");
  noChildList.object("DOCO", "Scene", 1);
  noChildList.children(1);
  noChildList.object("GRPO", "Leaf", 2);
  Builder cutBlock = Builder();
  cutBlock.header();
  cutBlock.empty("SObjList");
  cutBlock.object("DOCO", "Scene", 1);
  cutBlock.children(1);
  cutBlock.object("GRPO", "Leaf", 2);
  cutBlock.children(0);
  Builder older;
  older.header(/*idCount*/ false, /*timeData*/ false);
  older.empty("SObjList");
  older.object("DOCO", "Scene", 1);
  older.children(2);
  older.object("GRPO", "No child list", 2);  // no "SChilds": no children, and the next object follows
  older.object("GRPO", "Last", 3);
  older.children(0);
  const char* source_dir = std::getenv("KV_SOURCE_DIR");
  std::ifstream saved(std::string(source_dir ? source_dir : ".") + "/tests/data/scene/hostile/truncated-1000.scn",
                      std::ios::binary);
  const std::string savedCut((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  ASSERT_EQ(savedCut.size(), 1000u);
  const std::string cutBytes = cutBlock.bytes();
  const struct {
    const char* name;
    std::string bytes;
    int result;
    std::string damage;
  } cases[] = {
      {"no object list", noList.bytes(), 0, "it ends before its object list; no objects recovered"},
      {"an object without its child list at the end", noChildList.bytes(), 0,
       "it ends before object \"Leaf\" lists its children; 2 objects recovered"},
      {"the last child list cut short", cutBytes.substr(0, cutBytes.size() - 3), 0,
       "it ends inside block \"SChilds\" (byte " + std::to_string(cutBytes.size() - 36) + " of " +
           std::to_string(cutBytes.size() - 3) + ") of object \"Leaf\"; 2 objects recovered"},
      {"cut inside the first object's header", upTo(cutBlock, "SObject").substr(0, upTo(cutBlock, "SObject").size() - 5), 0,
       "before its first object; no objects recovered"},
      {"a saved scene cut inside its materials", savedCut, 0, ", before its object list; no objects recovered"},
      {"an older stream without optional blocks", older.bytes(), 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearLastLogError();
    EXPECT_EQ(readScene(*scene, c.bytes), c.result);
    EXPECT_NE(scene->readDamage.find(c.damage), std::string::npos) << scene->readDamage;
    if (c.result == 0) {
      EXPECT_EQ(std::string(getLastLogError()), "damaged scene stream: " + scene->readDamage);
    }
  }
}

// Names of every object below p_object, depth first.
void allNames(const SceneObject* p_object, std::vector<std::string>& r_names) {
  for (const auto& child : p_object->getChildren()) {
    r_names.push_back(child->name);
    allNames(child.get(), r_names);
  }
}

TEST_F(SceneFiles, ABlockWithWrongSizesIsLeftOutAndTheBlocksAfterItRead) {
  // A scene whose fog block states a wrong field count, data size or field place (a flipped
  // byte) reads every object; the fog keeps its defaults rather than bytes of the wrong fields,
  // and the damage names the block. Cut short as well, it stays damaged with the objects before
  // it.
  SmartReference<Scene> source(new Scene(true));
  SmartReference<SceneObject> fogObject = source->createObject(fourCC("FOGO"));
  fogObject->name = "Mist";
  source->addObject(fogObject);
  static_cast<FogSceneObject*>(fogObject.get())->getFog()->distance = 77.0f;
  SmartReference<SceneObject> group = source->createObject(fourCC("GRPO"));
  group->name = "Group";
  source->addObject(group);
  SmartReference<SceneObject> turntable = source->createObject(fourCC("TTBL"));
  turntable->name = "Spin";
  group->addChild(turntable, true);
  SmartReference<SceneObject> last = source->createObject(fourCC("GRPO"));
  last->name = "Last";
  source->addObject(last);
  std::vector<std::string> names;
  allNames(source->root.get(), names);
  SmartReference<SceneObject> fresh = source->createObject(fourCC("FOGO"));
  const float defaultDistance = static_cast<FogSceneObject*>(fresh.get())->getFog()->distance;
  setLogConsole(nullptr, false);
  for (uint16_t mode : {uint16_t(0), uint16_t(1)}) {
    const std::string full = writeScene(*source, mode);
    for (const char* block : {"FogSO", "TurnSO"}) {
      const size_t at = full.find(std::string(block) + std::string(8 - std::strlen(block), '\0'));
      ASSERT_NE(at, std::string::npos);
      struct Damage {
        size_t offset;  // 8: field count, 12: data size, 24 and 28: the first field's offset and size
        int32_t delta;
      };
      for (const Damage& d : {Damage{8, 1}, Damage{8, -1}, Damage{8, 100000}, Damage{12, 1}, Damage{12, -4},
                              Damage{12, 1 << 30}, Damage{24, 2048}, Damage{28, 2048}}) {
        SCOPED_TRACE(std::string(block) + " mode " + std::to_string(mode) + " byte " + std::to_string(d.offset) +
                     " by " + std::to_string(d.delta));
        std::string bytes = full;
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at + d.offset, 4);
        value += uint32_t(d.delta);
        std::memcpy(bytes.data() + at + d.offset, &value, 4);
        ASSERT_EQ(readScene(*scene, bytes, mode), 0);
        EXPECT_NE(scene->readDamage.find("block \"" + std::string(block) + "\" at byte " + std::to_string(at) +
                                         " is damaged and was left out"),
                  std::string::npos)
            << scene->readDamage;
        EXPECT_NE(scene->readDamage.find("; " + std::to_string(names.size() + 1) + " objects recovered"), std::string::npos) << scene->readDamage;
        ASSERT_TRUE(scene->root);
        std::vector<std::string> read;
        allNames(scene->root.get(), read);
        EXPECT_EQ(read, names);
        SceneObject* fog = scene->findObjectByName("Mist");
        ASSERT_TRUE(fog);
        EXPECT_EQ(static_cast<FogSceneObject*>(fog)->getFog()->distance,
                  std::string(block) == "FogSO" ? defaultDistance : 77.0f);
        // The same file cut short after the damage cannot be made sense of past the block.
        ASSERT_EQ(readScene(*scene, bytes.substr(0, bytes.size() - 3), mode), 0);
        EXPECT_EQ(scene->readDamage.find("is damaged and was left out"), std::string::npos) << scene->readDamage;
      }
    }
  }
  setLogConsole(stdout, false);
}

TEST_F(SceneFiles, DamagedObjectHeadersAndChildListsKeepTheObjectsAfterThem) {
  // A, B (B1, B2), C below the scene's own objects. A flipped byte in B's object header or
  // child list, or in the object list marker or the scene's header before them all: the
  // header, list or marker is read from what is left of it (the scene's header is left out) and
  // the tree stays as it was; a child list that is lost or counts too few leaves objects after
  // the end of the tree, which are read as objects of the scene. The stream is damaged either
  // way, and no object is lost.
  SmartReference<Scene> source(new Scene(true));
  auto add = [&](SceneObject* p_parent, const char* p_name) {
    SmartReference<SceneObject> object = source->createObject(fourCC("GRPO"));
    object->name = p_name;
    if (p_parent)
      p_parent->addChild(object, true);
    else
      source->addObject(object);
    return object.get();
  };
  add(nullptr, "A");
  SceneObject* b = add(nullptr, "B");
  add(b, "B1");
  add(b, "B2");
  add(nullptr, "C");
  std::vector<std::string> names;
  allNames(source->root.get(), names);
  setLogConsole(nullptr, false);
  for (uint16_t mode : {uint16_t(0), uint16_t(1)}) {
    const std::string full = writeScene(*source, mode);
    const size_t bObject = full.find(std::string("\x01\0\0\0B", 5), full.find("SObjList"));
    ASSERT_NE(bObject, std::string::npos);
    const size_t header = full.rfind(std::string("SObjHdr\0", 8), bObject);
    const size_t list = full.find(std::string("SChilds\0", 8), bObject);
    const std::string listDamage = "block \"SObjList\" at byte " + std::to_string(full.find("SObjList")) + " is damaged";
    const std::string readFromField = " is damaged and was read from its field";
    const std::string outsideTree = "objects follow the end of the object tree";
    const struct {
      const char* what;
      size_t at;
      int delta;
      bool sameTree;
      std::string damage;
    } cases[] = {
        {"header name", header + 6, 1, true, "block \"SObjHdr\" at byte " + std::to_string(header) + readFromField},
        {"header field count", header + 8, 1, true, readFromField},
        {"header field count 0", header + 8, -1, true, readFromField},
        {"header data size", header + 12, 1, true, readFromField},
        {"header data size huge", header + 15, 0x40, true, readFromField},
        {"header's field name", header + 18, 1, true, readFromField},
        {"header's field size", header + 28, 1, true, readFromField},
        {"list field count", list + 8, 1, true, "block \"SChilds\" at byte " + std::to_string(list) + readFromField},
        {"list data size", list + 12, -4, true, readFromField},
        {"list name", list + 6, 1, false, outsideTree},
        {"count one too few", list + 32, -1, false, outsideTree},
        {"count zero", list + 32, -2, false, outsideTree},
        {"object list name", full.find("SObjList") + 2, 1, true, listDamage},
        {"object list data size", full.find("SObjList") + 12, 4, true, listDamage},
        {"scene header's field", 16 + 12, 1, true, "block \"SHeader\" at byte 0 is damaged and was left out"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
      std::string bytes = full;
      bytes[c.at] = char(bytes[c.at] + c.delta);
      ASSERT_EQ(readScene(*scene, bytes, mode), 0);
      EXPECT_NE(scene->readDamage.find(c.damage), std::string::npos) << scene->readDamage;
      EXPECT_NE(scene->readDamage.find("; " + std::to_string(names.size() + 1) + " objects recovered"), std::string::npos)
          << scene->readDamage;
      ASSERT_TRUE(scene->root);
      std::vector<std::string> read;
      allNames(scene->root.get(), read);
      if (c.sameTree) {
        EXPECT_EQ(read, names);
        ASSERT_TRUE(scene->findObjectByName("B2"));
        EXPECT_EQ(scene->findObjectByName("B2")->getParent(), scene->findObjectByName("B"));
      } else {
        std::sort(read.begin(), read.end());
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(read, sorted);
      }
    }
  }
  setLogConsole(stdout, false);
}

TEST_F(SceneFiles, WriteReportsAStreamThatDoesNotTakeEveryByte) {
  char small[64] = {};
  MemoryReadStream readOnly(small, sizeof(small));  // takes no bytes at all
  Serializer serializer(&readOnly);
  EXPECT_FALSE(scene->write(serializer));
}

namespace {
Scene* g_viewCameras = nullptr;
}

// The views' own cameras move with a unit change and their orthographic heights scale with it,
// so every view goes on showing what it showed; the camera scene's "Main Camera" is not a view's
// and stays.
TEST_F(SceneFiles, UnitChangesMoveTheViewCamerasButTheCameraScenesMainCamera) {
  SmartReference<Scene> cameras = new Scene(false);
  SmartReference<SceneObject> top = cameras->createObject(fourCC("CAMO"));
  top->name = "Top";
  cameras->addObject(top);
  SmartReference<SceneObject> main = cameras->createObject(fourCC("CAMO"));
  main->name = "Main Camera";
  cameras->addObject(main);
  for (SceneObject* camera : {top.get(), main.get()}) {
    camera->transform.translation[1] = 500.0f;
    static_cast<TransformSceneObject*>(camera)->transformValuesEdited();
    static_cast<CameraSceneObject*>(camera)->orbitDistance = 500.0f;
    static_cast<CameraSceneObject*>(camera)->view.projection = PROJECTION_ORTHOGRAPHIC;
    static_cast<CameraSceneObject*>(camera)->view.orthoHeight = 400.0f;
  }
  g_viewCameras = cameras.get();
  DocumentSceneObject::setViewCameraSceneSource([]() { return g_viewCameras; });
  scene->document->changeSceneUnits(2);  // centimetres to metres
  DocumentSceneObject::setViewCameraSceneSource(nullptr);
  g_viewCameras = nullptr;
  EXPECT_FLOAT_EQ(top->transform.translation[1], 5.0f);
  EXPECT_FLOAT_EQ(static_cast<CameraSceneObject*>(top.get())->orbitDistance, 5.0f);
  EXPECT_FLOAT_EQ(static_cast<CameraSceneObject*>(top.get())->view.orthoHeight, 4.0f);
  EXPECT_FLOAT_EQ(main->transform.translation[1], 500.0f);
  EXPECT_FLOAT_EQ(static_cast<CameraSceneObject*>(main.get())->orbitDistance, 500.0f);
  EXPECT_FLOAT_EQ(static_cast<CameraSceneObject*>(main.get())->view.orthoHeight, 400.0f);
}

TEST_F(SceneFiles, DocumentUnitsScaleAndExportPaths) {
  kvtest::TempDir dir;
  ExportTargetSettings target;
  const std::pair<std::string, std::string> cases[] = {
      {dir.path(), dir.path() + "/qxexport.usdc"},
      {dir.path() + "/", dir.path() + "/qxexport.usdc"},
      {"/a/b/model.usda", "/a/b/model.usda"},
      {"/a/b/model.txt", "/a/b/model.usdc"},
      {"/a/b/", "/a/b/qxexport.usdc"},
      {"/a/b/x.", "/a/b/x.usdc"},
  };
  for (const auto& [given, expected] : cases) {
    target.path = given;
    target.normalizePath(EXPORT_USD);
    EXPECT_EQ(target.path, expected) << given;
  }
  // Text glTF keeps its name for the export to refuse; other foreign extensions are replaced.
  const std::pair<std::string, std::string> gltfCases[] = {
      {"/a/b/model.gltf", "/a/b/model.gltf"},
      {"/a/b/model.GLTF", "/a/b/model.GLTF"},
      {"/a/b/model.txt", "/a/b/model.glb"},
      {"/a/b/model", "/a/b/model.glb"},
  };
  for (const auto& [given, expected] : gltfCases) {
    target.path = given;
    target.normalizePath(EXPORT_GLTF);
    EXPECT_EQ(target.path, expected) << given;
  }
  target.path = "/a/b/model.gltf";
  target.normalizePath(EXPORT_OBJ);
  EXPECT_EQ(target.path, "/a/b/model.obj");
  for (int32_t format = 0; format < EXPORT_FORMAT_COUNT; ++format) {
    target.path = "/a/b/x.";
    target.normalizePath(format);
    EXPECT_EQ(target.path, std::string("/a/b/x") + exportFormatExtension(format)) << format;
  }

  DocumentSceneObject& doc = *scene->document;
  // Placed objects scale their translations; keyed translations scale their keys (the pose
  // follows them). A fog scales its distance and the distance's keys: posed at a keyed frame
  // afterwards it has the scaled key's distance, not the old one in the new units.
  SmartReference<SceneObject> placed = scene->createObject(fourCC("GRPO"));
  scene->addObject(placed);
  placed->transform.translation[0] = 200.0f;
  static_cast<TransformSceneObject*>(placed.get())->transformValuesEdited();
  SmartReference<SceneObject> keyed = scene->createObject(fourCC("GRPO"));
  scene->addObject(keyed);
  AnimatedProperty* keyedX = keyed->getPropertySet()->findAnimatedProperty("Translation X", nullptr, true);
  keyedX->keys.setKeyFrame(300.0, 5, 0);
  SmartReference<SceneObject> fogObject = scene->createObject(fourCC("FOGO"));
  scene->addObject(fogObject);
  Fog& fog = *static_cast<FogSceneObject*>(fogObject.get())->getFog();
  SmartReference<SceneObject> keyedFogObject = scene->createObject(fourCC("FOGO"));
  scene->addObject(keyedFogObject);
  AnimatedProperty* fogKeys = keyedFogObject->getPropertySet()->findAnimatedProperty("Distance", nullptr, true);
  fogKeys->keys.setKeyFrame(500.0, 5, 0);

  doc.changeSceneUnits(2);  // centimetres to metres
  EXPECT_FLOAT_EQ(placed->transform.translation[0], 2.0f);
  EXPECT_NEAR(keyedX->keys.getKeyFrame(0).value, 3.0, 1e-6);
  EXPECT_FLOAT_EQ(fog.distance, 10.0f);
  EXPECT_NEAR(fogKeys->keys.getKeyFrame(0).value, 5.0, 1e-6);
  Fog& keyedFog = *static_cast<FogSceneObject*>(keyedFogObject.get())->getFog();
  EXPECT_NEAR(keyedFog.distance, 5.0f, 1e-5f);
  applyAtTime(*keyedFogObject, 5.0f / 30.0f, true);
  EXPECT_NEAR(keyedFog.distance, 5.0f, 1e-5f);
  doc.changeSceneUnits(2);  // the same unit again: nothing moves
  EXPECT_FLOAT_EQ(placed->transform.translation[0], 2.0f);
  doc.changeImportUnits(2);  // imported centimetres to metres: factor 100
  EXPECT_FLOAT_EQ(placed->transform.translation[0], 200.0f);
  for (float bad : {0.0f, std::nanf(""), 1e31f, -1e31f}) {
    doc.scaleEdit = bad;
    doc.changeScale();
    EXPECT_FLOAT_EQ(doc.scale, 1.0f);
    EXPECT_EQ(doc.scaleText, "1.0");
  }
  doc.scaleEdit = 2.0f;
  doc.changeScale();
  EXPECT_FLOAT_EQ(placed->transform.translation[0], 400.0f);

  // Selection tools only, with the document selected.
  std::vector<SmartReference<VPTool>> tools;
  for (uint32_t code : {VPTOOL_TRANSFORM, VPTOOL_SELECTION_ONLY, VPTOOL_AREA_MARQUEE, VPTOOL_AREA_ELLIPSE,
                        VPTOOL_AREA_LASSO, VPTOOL_AREA_POLY})
    tools.emplace_back(new CodedTool(code));
  doc.addViewportTools(tools);
  ASSERT_EQ(tools.size(), 5u);
  EXPECT_EQ(tools[0]->getTypeCode(), uint32_t(VPTOOL_SELECTION_ONLY));
}

TEST_F(SceneFiles, FogListFollowsVisibilityAndPassValues) {
  SmartReference<SceneObject> object = scene->createObject(fourCC("FOGO"));
  scene->addObject(object);
  Fog* fog = static_cast<FogSceneObject*>(object.get())->getFog();
  ASSERT_EQ(scene->fogs, std::vector<Fog*>{fog});
  object->setHidden(true, true);
  EXPECT_TRUE(scene->fogs.empty());
  object->setHidden(false, true);
  EXPECT_EQ(scene->fogs, std::vector<Fog*>{fog});
  fog->falloff = 4;  // taken modulo 3
  fog->distance = 0.0f;
  const FogPassValues v = fogPassValues(*fog);
  EXPECT_FLOAT_EQ(v.falloff[1], 1.0f);
  EXPECT_FLOAT_EQ(v.falloff[0] + v.falloff[2], 0.0f);
  EXPECT_FLOAT_EQ(v.inverseDistance, 1.0f / 0.000001f);
  EXPECT_FLOAT_EQ(v.oneMinusDispersion, 0.8f);
  // The pass takes the maximum opacity as a fraction, whatever was typed or read.
  for (const auto& [opacity, taken] : {std::pair<float, float>{0.5f, 0.5f}, {5.0f, 1.0f}, {-3.0f, 0.0f},
                                       {std::nanf(""), 0.0f}, {INFINITY, 1.0f}}) {
    fog->opacity = opacity;
    EXPECT_EQ(fogPassValues(*fog).opacity, taken) << opacity;
  }
  // So the dispersion; an illumination and a colour channel are never taken below 0 (kept above
  // their sliders' ends).
  for (const auto& [typed, dispersion, illumination] :
       {std::tuple<float, float, float>{0.5f, 0.5f, 0.5f}, {5.0f, 1.0f, 5.0f}, {-2.0f, 0.0f, 0.0f},
        {std::nanf(""), 0.0f, 0.0f}}) {
    fog->dispersion = fog->skyIllumination = fog->lightIllumination = typed;
    fog->color[0] = fog->color[1] = fog->color[2] = typed;
    const FogPassValues taken = fogPassValues(*fog);
    EXPECT_EQ(taken.dispersion, dispersion) << typed;
    EXPECT_EQ(taken.oneMinusDispersion, 1.0f - dispersion) << typed;
    EXPECT_EQ(taken.skyIllumination, illumination) << typed;
    EXPECT_EQ(taken.lightIllumination, illumination) << typed;
    for (float channel : taken.color) EXPECT_EQ(channel, illumination) << typed;
  }
  scene->root->removeChild(object.get());
  object = nullptr;
  EXPECT_TRUE(scene->fogs.empty()) << "a destroyed fog object leaves the list";
}

}  // namespace

namespace {

// A new sky starts with the active sky's resource, so two sky objects show one sky. Each
// keeps its own brightness and sky lights: showing one again, editing the hidden one and
// saving leave the other's alone.
TEST_F(SceneFiles, SkyObjectsSharingASkyKeepTheirOwnBrightness) {
  SkyBoxSceneObject* first = scene->defaultSky;
  ASSERT_TRUE(first && first->getSky());
  SkyBoxResource* shared = first->getSky();
  SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
  light->name = "Sun";
  light->getLight()->type = LIGHT_DIRECTIONAL;
  light->getLight()->brightness = 3.0f;
  first->addChild(SmartReference<SceneObject>(light.get()), false);
  first->setBrightness(2.0f);
  ASSERT_FLOAT_EQ(light->getLight()->brightness, 6.0f);

  SmartReference<SkyBoxSceneObject> second(new SkyBoxSceneObject(scene.get()));
  second->name = "Second";
  scene->root->addChild(SmartReference<SceneObject>(second.get()), true);
  second->setSky(SmartReference<SkyBoxResource>(shared));
  second->setHidden(true, true);
  second->setHidden(false, true);  // the active sky: the first hides
  ASSERT_EQ(scene->currentSky, second.get());
  second->setBrightness(0.5f);
  first->setBrightness(4.0f);  // the hidden one's panel
  first->setImportanceSample(false);
  EXPECT_FLOAT_EQ(shared->brightness, 0.5f) << "the shown sky keeps its brightness";
  EXPECT_EQ(shared->useImportance, 1) << "and its importance sampling";
  EXPECT_FLOAT_EQ(light->getLight()->brightness, 12.0f);
  for (int pass = 0; pass < 3; ++pass) {
    first->setHidden(false, true);
    EXPECT_FLOAT_EQ(shared->brightness, 4.0f);
    EXPECT_EQ(shared->useImportance, 0);
    second->setHidden(false, true);
    EXPECT_FLOAT_EQ(shared->brightness, 0.5f);
    EXPECT_EQ(shared->useImportance, 1);
  }
  EXPECT_FLOAT_EQ(light->getLight()->brightness, 12.0f) << "showing a sky again does not rescale its lights";
  kvtest::TempDir dir;
  ASSERT_TRUE(first->saveSkyFile(dir.file("first.qxsky").c_str()));
  EXPECT_FLOAT_EQ(shared->brightness, 0.5f);
  SmartReference<SkyBoxResource> exported = getSkyBoxResource(dir.file("first.qxsky").c_str());
  ASSERT_TRUE(exported);
  EXPECT_FLOAT_EQ(exported->brightness, 4.0f) << "the hidden sky exports its own brightness";

  SmartReference<Scene> copy(new Scene(true));
  ASSERT_EQ(readScene(*copy, writeScene(*scene)), 1);
  auto* back = static_cast<SkyBoxSceneObject*>(copy->findObjectByPath("Sky"));
  ASSERT_TRUE(back && copy->findObjectByName("Sun"));
  EXPECT_FLOAT_EQ(back->brightness, 4.0f) << "the hidden sky saves its own brightness";
  back->setHidden(false, true);
  EXPECT_FLOAT_EQ(static_cast<LightSceneObject*>(copy->findObjectByName("Sun"))->getLight()->brightness, 12.0f);
  EXPECT_FLOAT_EQ(static_cast<SkyBoxSceneObject*>(copy->findObjectByPath("Second"))->brightness, 0.5f);
}

TEST_F(SceneFiles, PerObjectHistoriesAdvanceTogether) {
  std::vector<SceneObject*> tracked;
  std::vector<SmartReference<SceneObject>> cameras;
  for (const char* name : {"A", "B", "C"}) {
    cameras.push_back(scene->createObject(fourCC("CAMO")));
    cameras.back()->name = name;
    scene->addObject(cameras.back());
  }
  SmartReference<HistoryExtra> extra(new HistoryExtra(STREAM_CAMERA_STATE, 200));
  extra->itemSource = [&tracked]() { return tracked; };
  tracked = {cameras[0].get(), cameras[1].get()};
  EXPECT_FALSE(extra->record()) << "first records make histories without counting as changes";
  EXPECT_FALSE(extra->record());
  auto moveTo = [](SceneObject* p_object, float p_x) {
    matrix m = p_object->getLocalTransform();
    m.m[12] = p_x;
    p_object->setLocalTransform(m);
  };
  moveTo(cameras[0].get(), 5.0f);
  EXPECT_TRUE(extra->record());
  tracked.push_back(cameras[2].get());
  EXPECT_FALSE(extra->record()) << "only a new object appeared";
  EXPECT_EQ(extra->maxStepCount(), 2);

  // A leaves; its history keeps receiving duplicates and is stepped along.
  tracked.erase(tracked.begin());
  moveTo(cameras[1].get(), 7.0f);
  EXPECT_TRUE(extra->record());
  EXPECT_EQ(extra->missingHistories().size(), 1u);
  EXPECT_EQ(extra->missingHistories().begin()->second->stepCount(), 3);
  EXPECT_EQ(extra->maxCurrentIndex(), 2);
  std::vector<HistoryEntry> rows = extra->getEntries();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Initial State");
  EXPECT_TRUE(rows[1].duplicate) << "only the history of an object that left changed in it";
  EXPECT_FALSE(rows[2].duplicate);

  // Camera undo passes over steps in which no tracked camera moved (the one that moved only A)
  // until it reaches the oldest index; from there a further undo does nothing.
  EXPECT_TRUE(extra->step(-1));
  EXPECT_FLOAT_EQ(cameras[1]->getLocalTransform().m[12], 0.0f);
  EXPECT_EQ(extra->maxCurrentIndex(), 0);
  EXPECT_FALSE(extra->step(-1)) << "at the oldest aligned index";
  EXPECT_TRUE(extra->step(0));
  EXPECT_TRUE(extra->step(2));
  EXPECT_FLOAT_EQ(cameras[1]->getLocalTransform().m[12], 7.0f);
  EXPECT_EQ(HistoryExtra::makeKey(cameras[0].get()), HistoryExtra::makeKey(cameras[0].get()));
  EXPECT_NE(HistoryExtra::makeKey(cameras[0].get()), HistoryExtra::makeKey(cameras[1].get()));
}

}  // namespace
