// The baker's quick loader over real OBJ files read by the model importer: the automatic
// reload on a later file time, relocation of a moved file during a reload, reloading one entry
// of several, a file that opens but does not load, and removing an entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "bake/bakersceneobject.h"
#include "bake/bakersourcesceneobject.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "gui/fontsheets.h"
#include "import/externalmodelimport.h"
#include "resource/resource.h"
#include "scene/scene.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// One triangle object per name.
void writeObj(const fs::path& p_path, const std::vector<std::string>& p_names) {
  std::ofstream out(p_path);
  int base = 1;
  for (size_t i = 0; i < p_names.size(); ++i, base += 3) {
    out << "o " << p_names[i] << "\n";
    out << "v " << i << " 0 0\nv " << i + 1 << " 0 0\nv " << i << " 1 0\n";
    out << "f " << base << " " << base + 1 << " " << base + 2 << "\n";
  }
}

void laterTime(const fs::path& p_path, int p_seconds) {
  fs::last_write_time(p_path, fs::last_write_time(p_path) + std::chrono::seconds(p_seconds));
}

// "GROUP/High:child,child|Low:child" per group below the baker, in child order.
std::string describe(const SceneObject& p_baker) {
  std::string text;
  for (const SmartReference<SceneObject>& group : p_baker.getChildren()) {
    if (!text.empty()) text += " ";
    text += group->name + "/";
    bool first = true;
    for (const SmartReference<SceneObject>& part : group->getChildren()) {
      text += (first ? "" : "|") + part->name + ":";
      first = false;
      bool firstChild = true;
      for (const SmartReference<SceneObject>& child : part->getChildren()) {
        text += (firstChild ? "" : ",") + child->name;
        firstChild = false;
      }
    }
  }
  return text;
}

bool logged(uint32_t p_from, const std::string& p_text) {
  LogEntry entry;
  for (uint32_t i = p_from; getLogEntry(i, entry); ++i)
    if (entry.text.find(p_text) != std::string::npos) return true;
  return false;
}

class QuickLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerExternalModelLoader();
    folder = fs::temp_directory_path() / ("kvquickloader" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    scene = new Scene(false);
    baker = new BakerSceneObject(scene.get());
    baker->name = "Baker";
    scene->addObject(SmartReference<SceneObject>(baker.get()));
  }
  void TearDown() override {
    baker = nullptr;
    scene = nullptr;
    releaseAllResources();  // the materials the importer made, before the device goes
    fs::remove_all(folder);
  }
  // What the Load button does after adding files.
  void loadAll() {
    baker->reloadQuickLoader(-1);
    baker->lastModificationTime = baker->refreshQuickLoaderTimes();
  }

  fs::path folder;
  SmartReference<Scene> scene;
  SmartReference<BakerSceneObject> baker;
};

TEST_F(QuickLoaderTest, LaterFileTimeReloadsChangedEntryOnce) {
  const fs::path file = folder / "m.obj";
  writeObj(file, {"wheel_high", "wheel_low"});
  baker->addQuickLoaderFile(file.string());
  loadAll();
  EXPECT_EQ(describe(*baker), "wheel/High:wheel_high|Low:wheel_low");
  EXPECT_FALSE(baker->autoReloadQuickLoader());

  writeObj(file, {"wheel_high", "wheel_low", "wheel_cage"});
  laterTime(file, 10);
  EXPECT_TRUE(baker->autoReloadQuickLoader());
  EXPECT_EQ(describe(*baker), "wheel/High:wheel_high|Low:Cage,wheel_low");
  EXPECT_FALSE(baker->autoReloadQuickLoader());

  baker->autoReload = false;
  laterTime(file, 20);
  EXPECT_FALSE(baker->autoReloadQuickLoader());
}

TEST_F(QuickLoaderTest, MovedFileIsRelocatedDuringReload) {
  // The scene's folder is searchable, as after the editor opened a scene there.
  enterSearchPathScope((folder / "scene.qxscene").string().c_str());
  const fs::path file = folder / "sub" / "m.obj";
  writeObj(file, {"body_hi", "body_lo"});
  baker->addQuickLoaderFile(file.string());
  loadAll();
  const std::string stored = baker->quickLoaderFiles[0].path;
  fs::rename(file, folder / "m.obj");

  const uint32_t mark = logEntryCount();
  baker->reloadQuickLoader(0);
  popSearchPathScope();
  const std::string moved = (folder / "m.obj").string();
  EXPECT_TRUE(logged(mark, "Quick loader path changed from " + stored + " to " + moved + "."));
  EXPECT_EQ(baker->quickLoaderFiles[0].path, moved);
  EXPECT_EQ(baker->quickLoaderFiles[0].displayPath, moved);
  EXPECT_EQ(describe(*baker), "body/High:body_hi|Low:body_lo");
  std::vector<SmartReference<SceneObject>> destinations, sources;
  baker->collectGroupObjects(baker.get(), destinations, sources);
  ASSERT_EQ(destinations.size(), 1u);
  EXPECT_EQ(static_cast<BakerDestinationSceneObject*>(destinations[0].get())->externalMeshPath, moved);
}

TEST_F(QuickLoaderTest, ReloadingOneEntryKeepsTheOthers) {
  const fs::path a = folder / "a.obj", b = folder / "b.obj";
  writeObj(a, {"wheel_high", "wheel_low"});
  writeObj(b, {"body_hi", "body_lo"});
  baker->addQuickLoaderFile(a.string());
  baker->addQuickLoaderFile(b.string());
  loadAll();
  EXPECT_EQ(describe(*baker), "body/High:body_hi|Low:body_lo wheel/High:wheel_high|Low:wheel_low");
  SceneObject* wheelLow = baker->findChild("wheel")->findChild("Low").get();

  // b's objects now fall into wheel's group: they join a's meshes there.
  writeObj(b, {"wheel_hi", "wheel_lo"});
  baker->reloadQuickLoader(1);
  // body's source and destination come back, emptied, in a group of their own after the
  // groups the reload made.
  EXPECT_EQ(describe(*baker), "wheel/High:wheel_high,wheel_hi|Low:wheel_low,wheel_lo body/High:|Low:");
  EXPECT_EQ(baker->findChild("wheel")->findChild("Low").get(), wheelLow);
}

TEST_F(QuickLoaderTest, FileThatOpensButDoesNotLoadChangesNothing) {
  const fs::path file = folder / "m.obj";
  writeObj(file, {"wheel_high", "wheel_low"});
  baker->addQuickLoaderFile(file.string());
  loadAll();
  const std::string before = describe(*baker);

  std::ofstream(file) << "v 0 0 0\n";  // no faces: the reader makes nothing of it
  const uint32_t mark = logEntryCount();
  baker->reloadQuickLoader(-1);
  EXPECT_TRUE(logged(mark, "aborting baker mesh reload - some mesh files could not be opened"));
  EXPECT_EQ(describe(*baker), before);
}

TEST_F(QuickLoaderTest, RemovingAnEntryDropsItsObjectsAndEmptyGroups) {
  const fs::path a = folder / "a.obj", b = folder / "b.obj";
  writeObj(a, {"wheel_high", "wheel_low"});
  writeObj(b, {"body_hi", "body_lo"});
  baker->addQuickLoaderFile(a.string());
  baker->addQuickLoaderFile(b.string());
  baker->addQuickLoaderFile("");
  loadAll();
  baker->removeQuickLoaderFile(0);
  EXPECT_EQ(describe(*baker), "body/High:body_hi|Low:body_lo");
  ASSERT_EQ(baker->quickLoaderFiles.size(), 2u);
  EXPECT_EQ(baker->quickLoaderFiles[1].index, 1u);
  // An entry without a path removes nothing.
  baker->removeQuickLoaderFile(1);
  EXPECT_EQ(describe(*baker), "body/High:body_hi|Low:body_lo");
}

// A reload empties the Baker Map Editor: the maps it showed belong to the meshes the reload
// replaced, also where the destination itself stays.
TEST_F(QuickLoaderTest, ReloadEmptiesTheMapEditor) {
  const fs::path file = folder / "m.obj";
  writeObj(file, {"wheel_high", "wheel_low"});
  baker->addQuickLoaderFile(file.string());
  loadAll();
  std::vector<SmartReference<SceneObject>> destinations, sources;
  baker->collectGroupObjects(baker.get(), destinations, sources);
  ASSERT_EQ(destinations.size(), 1u);
  {
    SmartReference<BakerPaintWindow> editor(new BakerPaintWindow());
    setBakerPaintWindow(editor.get());
    editor->shown = true;
    static_cast<BakerDestinationSceneObject*>(destinations[0].get())->openMapEditor(0);
    ASSERT_EQ(editor->entries.size(), 1u);
    baker->reloadQuickLoader(-1);
    EXPECT_EQ(describe(*baker), "wheel/High:wheel_high|Low:wheel_low");
    EXPECT_TRUE(editor->entries.empty());
    setBakerPaintWindow(nullptr);
  }
  clearFontSheetCache();
}

}  // namespace
}  // namespace orvo
