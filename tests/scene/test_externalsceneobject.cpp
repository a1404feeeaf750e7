// External model objects over a loader that builds a fixed tree (the scene's side of a reload,
// without any file format): the carry-over of the user's edits by name and type code, a failed
// load that keeps everything, and paths relative to the resource folder through the scene file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "core/actionnames.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/serializer.h"
#include "../renderer/logcapture.h"
#include "gpufixture.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/externalmodelloader.h"
#include "scene/externalsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "testutil/tempdir.h"

namespace {

using namespace orvo;

// Builds the same objects below the target at every load: (type code, name, parent's name or
// "" for the target).
class TreeLoader : public ExternalModelLoader {
 public:
  struct Entry {
    uint32_t code;
    const char* name;
    const char* parent;
  };
  std::vector<Entry> entries;
  bool fail = false;
  int loads = 0;

  bool isSupportedFile(const std::string&) override { return true; }
  bool loadFile(const std::string&, const Options& p_options) override {
    ++loads;
    if (fail) return false;
    std::vector<std::pair<std::string, SceneObject*>> made;
    for (const Entry& entry : entries) {
      SmartReference<SceneObject> object = p_options.scene->createObject(entry.code);
      object->name = entry.name;
      SceneObject* parent = p_options.target.get();
      for (const auto& [name, at] : made)
        if (name == entry.parent) parent = at;
      parent->addChild(object, false);
      made.emplace_back(entry.name, object.get());
    }
    return true;
  }
  bool loadAnimationData(const std::string&, const Options&, AnimationSet&) override { return false; }
  bool bindAlembicResource(const std::string&, const Options&, AnimationSet&) override { return false; }
};

class ExternalObjects : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    setExternalModelLoader(&loader);
    std::ofstream(file) << "model";
    model = new ExternalSceneObject(scene.get());
    model->name = "Model";
    scene->root->addChild(SmartReference<SceneObject>(model.get()), false);
  }
  void TearDown() override {
    setExternalModelLoader(nullptr);
    model = nullptr;
    scene = nullptr;
    releaseAllResources();
    GpuTest::TearDown();
  }
  SceneObject* child(size_t p_index) const { return model->getChildren()[p_index].get(); }

  kvtest::TempDir folder;
  std::string file = folder.file("model.fake");
  TreeLoader loader;
  SmartReference<Scene> scene{new Scene(true)};
  SmartReference<ExternalSceneObject> model;
};

TEST_F(ExternalObjects, ReloadCarriesEditsByNameAndTypeAndTheFirstEntryWins) {
  loader.entries = {{fourCC("GRPO"), "Twin", ""},
                    {fourCC("GRPO"), "Twin", ""},
                    {fourCC("CAMO"), "Twin", ""},
                    {fourCC("GRPO"), "Solo", ""},
                    {fourCC("GRPO"), "Leaf", "Solo"}};
  ASSERT_TRUE(model->loadFile(file, true));
  ASSERT_EQ(model->getChildCount(), 4u);
  // The first twin: hidden, locked, moved with its pivot and keyed; the camera twin's safe frame;
  // the leaf's collapsed row.
  SceneObject* first = child(0);
  first->setHidden(true, true);
  first->flags |= SOF_LOCKED;
  first->setPivot(1, 2, 3);
  matrix moved = matrix::identity();
  moved.m[12] = 4.0f;
  first->setLocalTransform(moved);
  first->getPropertySet()->findAnimatedProperty("Scale X", nullptr, true)->keys.setKeyFrame(1.0, 10, 1);
  const matrix edited = first->getLocalTransform();
  static_cast<CameraSceneObject*>(child(2))->safeFrame = true;
  child(3)->getChild(0)->flags |= SOF_COLLAPSED;
  const SceneObject* oldFirst = first;

  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    model->replaceTransformsOnReload = replace;
    takePendingActionName();
    ASSERT_TRUE(model->reload());
    EXPECT_EQ(pendingActionName(), "Reload Model");
    ASSERT_EQ(model->getChildCount(), 4u);
    EXPECT_NE(child(0), oldFirst);
    for (size_t twin : {0, 1}) {
      SCOPED_TRACE(twin);
      SceneObject* object = child(twin);
      EXPECT_TRUE(object->isEffectivelyHidden());
      EXPECT_EQ(object->flags & 0x11u, uint32_t(SOF_LOCKED));
      EXPECT_EQ(object->getLocalTransform().m[12], replace ? 0.0f : edited.m[12]);
      EXPECT_EQ(object->getPivot().y, replace ? 0.0f : 2.0f);
      EXPECT_EQ(object->getPropertySet()->findAnimatedProperty("Scale X", nullptr, true)->keys.getKeyFrameCount(),
                1u);
    }
    // Another type code under the same name takes its own entry.
    EXPECT_TRUE(static_cast<CameraSceneObject*>(child(2))->safeFrame);
    EXPECT_FALSE(child(2)->isEffectivelyHidden());
    EXPECT_EQ(child(2)->flags & SOF_LOCKED, 0u);
    EXPECT_EQ(child(3)->getChild(0)->flags & SOF_COLLAPSED, uint32_t(SOF_COLLAPSED));
    oldFirst = child(0);
  }
  EXPECT_EQ(loader.loads, 3);
}

// Everything below a reference is replaced at a reload, so objects from outside may not be
// moved into it; the file's own objects may still be moved about inside it.
//
//   Scene ─┬─ Model (EXTO) ─┬─ Part
//          │                └─ Bin ── Leaf
//          └─ Lamp, Other (EXTO)
TEST_F(ExternalObjects, ObjectsFromOutsideAreNotMovedIntoAReferenceWhichAReloadWouldDelete) {
  loader.entries = {{fourCC("GRPO"), "Part", ""}, {fourCC("GRPO"), "Bin", ""}, {fourCC("GRPO"), "Leaf", "Bin"}};
  ASSERT_TRUE(model->loadFile(file, true));
  SmartReference<SceneObject> lamp = scene->createObject(fourCC("LITO"));
  lamp->name = "Lamp";
  scene->root->addChild(lamp, false);
  SmartReference<SceneObject> other(new ExternalSceneObject(scene.get()));
  other->name = "Other";
  scene->root->addChild(other, false);
  SceneOutline outline(*scene);
  SceneObject* bin = child(1);
  SceneObject* leaf = bin->getChild(0).get();

  struct Case {
    SceneObject* parent;
    SceneObject* object;
    bool moves;
  } cases[] = {
      {model.get(), lamp.get(), false}, {bin, lamp.get(), false}, {model.get(), other.get(), false},
      {bin, child(0), true},            {model.get(), leaf, true}, {scene->root.get(), leaf, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object->name + " into " + c.parent->name);
    SceneObject* before = c.object->getParent();
    kvtest::LogCapture log;
    EXPECT_EQ(outline.moveRow(c.parent, c.object, 0), c.moves);
    EXPECT_EQ(c.object->getParent(), c.moves ? c.parent : before);
    if (!c.moves) {
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_EQ(log.lines()[0], "cannot move '" + c.object->name +
                                    "' into the external model 'Model': its contents are replaced by the objects of "
                                    "its file at every reload");
    }
  }
  // The lamp is still in the scene after the reload.
  ASSERT_TRUE(model->reload());
  EXPECT_EQ(lamp->getParent(), scene->root.get());
  EXPECT_EQ(model->getChildCount(), 2u);
}

TEST_F(ExternalObjects, AFailedReloadKeepsTheChildrenAndAMissingFileIsNotRead) {
  loader.entries = {{fourCC("GRPO"), "Part", ""}};
  ASSERT_TRUE(model->loadFile(file, true));
  const SceneObject* part = child(0);
  loader.fail = true;
  clearLastLogError();
  takePendingActionName();
  EXPECT_FALSE(model->reload());
  EXPECT_EQ(std::string(getLastLogError()), "Skipping reload - cannot load external model file '" + file + "'");
  ASSERT_EQ(model->getChildCount(), 1u);
  EXPECT_EQ(child(0), part);
  // Nothing changed, so no step is named after the reload.
  EXPECT_EQ(nextActionName(), "");

  loader.fail = false;
  std::filesystem::remove(file);
  EXPECT_FALSE(model->reload());
  EXPECT_EQ(std::string(getLastLogError()), "Skipping reload - cannot open external model file '" + file + "'");
  EXPECT_EQ(nextActionName(), "");
  EXPECT_EQ(loader.loads, 2);
  EXPECT_EQ(child(0), part);
  // A failed first load adds nothing.
  loader.fail = true;
  SmartReference<ExternalSceneObject> other(new ExternalSceneObject(scene.get()));
  EXPECT_FALSE(other->loadFile(file, true));
  EXPECT_EQ(other->getChildCount(), 0u);
  EXPECT_TRUE(other->path.empty());
}

TEST_F(ExternalObjects, PathsAreRelativeToTheResourceFolderAndSurviveTheSceneFile) {
  loader.entries = {{fourCC("GRPO"), "Part", ""}};
  const std::string kept = getResourceFolder();
  setResourceFolder(folder.path().c_str());
  std::filesystem::create_directories(folder.file("sub"));
  const std::string inner = folder.file("sub/model.fake");
  std::ofstream(inner) << "model";
  ASSERT_TRUE(model->loadFile(inner, true));
  EXPECT_EQ(model->path, "sub/model.fake");
  EXPECT_EQ(uint64_t(model->modificationTime), getFileModificationTime(inner.c_str()));
  EXPECT_FALSE(model->isOutOfDate());
  model->autoReload = false;
  model->importCameras = false;
  model->unitsChecked = false;
  model->rtReload = true;

  MemoryWriteStream out(1 << 16, 1 << 16);
  {
    Serializer serializer(&out, STREAM_SCENE_FILE);
    ASSERT_TRUE(scene->write(serializer));
  }
  SmartReference<Scene> copy(new Scene(true));
  MemoryReadStream in(out.data(), out.size());
  Serializer serializer(&in, STREAM_SCENE_FILE);
  ASSERT_EQ(copy->read(serializer, nullptr), 1);
  auto* read = static_cast<ExternalSceneObject*>(copy->findObjectOfType(fourCC("EXTO")));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->path, "sub/model.fake");
  EXPECT_EQ(read->modificationTime, model->modificationTime);
  EXPECT_FALSE(read->autoReload);
  EXPECT_FALSE(read->importCameras);
  EXPECT_TRUE(read->importMeshes);
  EXPECT_FALSE(read->unitsChecked);
  EXPECT_TRUE(read->rtReload);
  EXPECT_EQ(read->getChildCount(), 1u);

  // Out of date only with auto-reload on and a later time on disk.
  const auto later = std::filesystem::last_write_time(inner) + std::chrono::seconds(5);
  std::filesystem::last_write_time(inner, later);
  EXPECT_FALSE(read->isOutOfDate());
  read->autoReload = true;
  EXPECT_TRUE(read->isOutOfDate());
  read->setPath(folder.file("elsewhere.fake"));
  EXPECT_EQ(read->path, "elsewhere.fake");
  EXPECT_FALSE(read->isOutOfDate());
  copy = nullptr;
  setResourceFolder(kept.c_str());
}

}  // namespace

namespace {

using namespace orvo;

// The path a scene file written with the resource folder at p_folder stores for the model, read
// back as it is (the file is looked for at the stored place only).
std::string storedPath(Scene& r_scene, const std::string& p_folder) {
  setResourceFolder(p_folder.c_str());
  MemoryWriteStream out(1 << 16, 1 << 16);
  {
    Serializer serializer(&out, STREAM_SCENE_FILE);
    if (!r_scene.write(serializer)) return "not written";
  }
  SmartReference<Scene> copy(new Scene(true));
  MemoryReadStream in(out.data(), out.size());
  Serializer serializer(&in, STREAM_SCENE_FILE);
  if (copy->read(serializer, nullptr) != 1) return "not read";
  auto* read = static_cast<ExternalSceneObject*>(copy->findObjectOfType(fourCC("EXTO")));
  return read ? read->path : "no model";
}

TEST_F(ExternalObjects, SceneFilesStoreModelsInTheirFolderRelativeAndOthersAbsolute) {
  loader.entries = {{fourCC("GRPO"), "Part", ""}};
  const std::string kept = getResourceFolder();
  std::filesystem::create_directories(folder.file("scene/models"));
  const std::string inner = folder.file("scene/models/model.fake");
  std::ofstream(inner) << "model";
  // Loaded while no scene file was read or written: the path is held absolute.
  setResourceFolder("");
  ASSERT_TRUE(model->loadFile(inner, true));
  EXPECT_EQ(model->path, inner);
  //   scene/            the scene's folder: "models/model.fake"
  //   scene/models/     a folder holding the model: "model.fake"
  //   other/            another tree: the absolute path
  EXPECT_EQ(storedPath(*scene, folder.file("scene") + "/"), "models/model.fake");
  EXPECT_EQ(storedPath(*scene, folder.file("scene/models")), "model.fake");
  EXPECT_EQ(storedPath(*scene, folder.file("other") + "/"), inner);
  // Loaded relative to one folder, saved to another: the stored path still names the model.
  setResourceFolder((folder.file("scene") + "/").c_str());
  ASSERT_TRUE(model->loadFile(inner, true));
  EXPECT_EQ(model->path, "models/model.fake");
  EXPECT_EQ(storedPath(*scene, folder.file("other") + "/"), inner);
  setResourceFolder(kept.c_str());
}

// An autosave stores the model relative to the folder of the scene it was made from (its
// "pathPrev"), and is read from the autosave folder: the model is found in that folder again,
// so the recovered scene, saved where it came from, still names it.
//
//   proj/models/model.fake   the model, stored as "models/model.fake"
//   auto/a_001.qxscene       the autosave, read with auto/ as the resource folder
TEST_F(ExternalObjects, AnAutosaveFindsItsModelInTheFolderItWasMadeFrom) {
  loader.entries = {{fourCC("GRPO"), "Part", ""}};
  const std::string kept = getResourceFolder();
  const std::string project = folder.file("proj/"), autosaves = folder.file("auto/");
  std::filesystem::create_directories(project + "models");
  std::filesystem::create_directories(autosaves);
  const std::string inner = project + "models/model.fake";
  std::ofstream(inner) << "model";
  setResourceFolder(project.c_str());
  ASSERT_TRUE(model->loadFile(inner, true));
  scene->previousPath = project;
  MemoryWriteStream out(1 << 16, 1 << 16);
  {
    Serializer serializer(&out, STREAM_SCENE_FILE);
    ASSERT_TRUE(scene->write(serializer));
  }

  SmartReference<Scene> copy(new Scene(true));
  setResourceFolder(autosaves.c_str());
  enterSearchPathScope((autosaves + "a_001.qxscene").c_str());
  MemoryReadStream in(out.data(), out.size());
  Serializer serializer(&in, STREAM_SCENE_FILE);
  EXPECT_EQ(copy->read(serializer, nullptr), 1);
  popSearchPathScope();
  auto* read = static_cast<ExternalSceneObject*>(copy->findObjectOfType(fourCC("EXTO")));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(pathMakeAbsolute(read->path.c_str()), inner);
  EXPECT_EQ(storedPath(*copy, project), "models/model.fake") << "saved where the scene came from";
  copy = nullptr;
  clearMissingFiles();
  setResourceFolder(kept.c_str());
}

}  // namespace
