// The material palette and the Materials window without a GPU: name order, block layout,
// keyboard moves, the cache scan, deletion, duplication, groups, the clipboard payloads (with a
// hand-made hostile group payload), import by kind, export, apply and the context menus.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/serializer.h"
#include "editor/materialpalette.h"
#include "editor/materialwindow.h"
#include "gui/clipboard.h"
#include "gui/guiclock.h"
#include "gui/input.h"
#include "gui/contextmenu.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/input.h"
#include "gui/scrollbox.h"
#include "gui/shell.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "mesh/mesh.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scene/transformsceneobject.h"
#include "testutil/tempdir.h"

namespace {

using orvo::MaterialPalette;
using orvo::SmartReference;

std::vector<std::string> names(const std::vector<SmartReference<MaterialPalette::MaterialRef>>& p_entries) {
  std::vector<std::string> out;
  for (const auto& entry : p_entries) out.push_back(entry->name);
  return out;
}

// The group name of a cached material ("" for none).
std::string findResourceGroup(const std::string& p_name) {
  auto* material = static_cast<orvo::MaterialResource*>(orvo::findResource(p_name.c_str()));
  return material && material->getMaterialGroup() ? material->getMaterialGroup()->name : "";
}

class Palette : public ::testing::Test {
 protected:
  void SetUp() override {
    orvo::releaseAllResources();
    orvo::clearClipboard();
    orvo::takePendingActionName();
    window = SmartReference<orvo::MaterialWindow>(new orvo::MaterialWindow([this]() { return scene.get(); }));
    palette = window->getPalette();
    palette->setWidth(4 * (86.0f + 4.0f) + 2.0f);  // four columns at the default size
  }
  void TearDown() override {
    window = nullptr;
    orvo::discardEvents();
    orvo::releaseAllResources();
    orvo::clearClipboard();
    orvo::takePendingActionName();
  }

  SmartReference<orvo::MaterialResource> cache(const std::string& p_name) {
    return orvo::createMaterial(p_name.c_str(), nullptr, true);
  }
  // A new group of the scene (the selection is cleared first: the window's add-group command
  // moves the selected material into the new group).
  orvo::MaterialGroup* group(const std::string& p_name) {
    palette->clearSelection();
    return window->addMaterialGroup(p_name);
  }
  bool select(const std::string& p_name) { return palette->selectMaterialByName(p_name.c_str()); }
  std::string selected() const {
    return palette->getSelectedMaterialName() ? palette->getSelectedMaterialName() : "<none>";
  }

  SmartReference<orvo::Scene> scene{new orvo::Scene(false)};
  SmartReference<orvo::MaterialWindow> window;
  MaterialPalette* palette = nullptr;
};

TEST(MaterialNames, CompareCaseInsensitiveThenRawCodes) {
  const struct {
    const char* a;
    const char* b;
    bool before;
  } cases[] = {{"apple", "Banana", true}, {"Banana", "apple", false}, {"Brick", "brick", true},
               {"brick", "Brick", false}, {"Brick", "Brick2", true},  {"Brick2", "Brick", false},
               {"same", "same", false},   {"", "a", true},            {"a", "", false}};
  for (const auto& c : cases) EXPECT_EQ(orvo::compareMaterialNames(c.a, c.b), c.before) << c.a << " vs " << c.b;
}

TEST_F(Palette, BlockHeightsAndColumns) {
  palette->rebuild();
  ASSERT_EQ(palette->groups.size(), 1u);
  EXPECT_EQ(palette->blockHeight(0), 4.0f);  // the empty ungrouped block
  orvo::MaterialGroup* metals = group("Metals");
  palette->rebuild();
  EXPECT_EQ(palette->blockHeight(1), 20.0f);  // an expanded empty group: header 16 + 4
  for (const char* name : {"A", "B", "C", "D", "E"}) cache(name)->setMaterialGroup(metals);
  palette->rebuild();
  EXPECT_EQ(palette->columns(), 4);
  EXPECT_EQ(palette->blockHeight(1), 2 * (86.0f + 22.0f) + 4.0f + 16.0f);
  metals->collapsed = true;
  EXPECT_EQ(palette->blockHeight(1), 20.0f);
  MaterialPalette::CellRects hidden;
  EXPECT_FALSE(palette->cellRects(palette->findEntryByName("A"), hidden));
  palette->setWidth(40.0f);  // narrower than one swatch
  EXPECT_EQ(palette->columns(), 1);
}

TEST_F(Palette, UpFromFirstRowGoesToLowestRowReachingTheColumn) {
  // Ten entries in four columns above a one-row block: Up from its column 1 lands on position
  // 9, from column 3 on position 7 (the last row holds only positions 8 and 9).
  const std::vector<std::string> upper = {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"};
  for (const std::string& name : upper) cache(name);
  orvo::MaterialGroup* lower = group("Lower");
  for (const char* name : {"B0", "B1", "B2", "B3"}) cache(name)->setMaterialGroup(lower);
  palette->rebuild();
  ASSERT_EQ(names(palette->groups[0]->entries), upper);
  ASSERT_TRUE(select("B1"));
  EXPECT_TRUE(palette->arrowKey(orvo::Input::KEY_UP, false));
  EXPECT_EQ(selected(), "A9");
  ASSERT_TRUE(select("B3"));
  palette->arrowKey(orvo::Input::KEY_UP, false);
  EXPECT_EQ(selected(), "A7");
  // Down from A9 goes to the next block's entry of that column, clamped to its count.
  palette->arrowKey(orvo::Input::KEY_DOWN, false);
  EXPECT_EQ(selected(), "B3");
  // With a modifier nothing is handled; Left from the very first entry keeps the selection.
  EXPECT_FALSE(palette->arrowKey(orvo::Input::KEY_LEFT, true));
  ASSERT_TRUE(select("A0"));
  palette->arrowKey(orvo::Input::KEY_LEFT, false);
  EXPECT_EQ(selected(), "A0");
  palette->arrowKey(orvo::Input::KEY_RIGHT, false);
  EXPECT_EQ(selected(), "A1");
}

TEST_F(Palette, ScanFollowsTheCacheAndKeepsTheSelectionByName) {
  cache("Stone");
  palette->scanResourceCache();
  ASSERT_TRUE(select("Stone"));
  cache("Added");  // not through the palette
  palette->scanResourceCache();
  EXPECT_EQ(names(palette->groups[0]->entries), (std::vector<std::string>{"Added", "Stone"}));
  EXPECT_EQ(selected(), "Stone");
  orvo::releaseResourceByName("Added");
  palette->scanResourceCache();
  EXPECT_EQ(names(palette->groups[0]->entries), (std::vector<std::string>{"Stone"}));
  EXPECT_EQ(selected(), "Stone");
}

TEST_F(Palette, NewMaterialsAndGroupsTakeTheFirstFreeNames) {
  cache("NewMat01");
  cache("NewMat03");
  palette->rebuild();
  window->newMaterial();
  EXPECT_EQ(selected(), "NewMat02");
  EXPECT_EQ(orvo::takePendingActionName(), "Create Material");
  window->addMaterialGroup("MatGroup 1");
  window->addMaterialGroup("MatGroup 2");  // the selected NewMat02 moves along each time
  window->newGroup();
  ASSERT_EQ(scene->materialGroups.size(), 3u);
  EXPECT_EQ(scene->materialGroups[2]->name, "MatGroup 3");
  EXPECT_EQ(findResourceGroup("NewMat02"), "MatGroup 3");
  EXPECT_EQ(selected(), "NewMat02");
  // Made while a collapsed group is selected: it lands in that group, which opens.
  scene->materialGroups[0]->collapsed = true;
  palette->selectGroup(scene->materialGroups[0].get());
  window->newMaterial();
  EXPECT_EQ(findResourceGroup("NewMat04"), "MatGroup 1");
  EXPECT_FALSE(scene->materialGroups[0]->collapsed);
  // Without a material selected New Group selects the new group.
  palette->clearSelection();
  window->newGroup();
  ASSERT_NE(palette->selectedBlockGroup(), nullptr);
  EXPECT_EQ(palette->selectedBlockGroup()->name, "MatGroup 4");
}

TEST_F(Palette, DeleteMovesTheSelectionAndGroupsDisbandOrGo) {
  for (const char* name : {"A", "B", "C"}) cache(name);
  palette->rebuild();
  ASSERT_TRUE(select("B"));
  palette->deleteSelection(true);
  EXPECT_EQ(selected(), "A");  // the entry before it
  EXPECT_EQ(orvo::takePendingActionName(), "Delete Material (B)");
  EXPECT_EQ(orvo::findResource("B"), nullptr);
  palette->deleteSelection(true);
  EXPECT_EQ(selected(), "C");  // the first entry: the one after it
  palette->deleteSelection(true);
  EXPECT_EQ(selected(), "<none>");

  orvo::MaterialGroup* metals = group("Metals");
  for (const char* name : {"Iron", "Gold"}) cache(name)->setMaterialGroup(metals);
  palette->rebuild();
  palette->selectGroup(metals);
  palette->deleteSelection(false);  // Ungroup
  EXPECT_TRUE(scene->materialGroups.empty());
  EXPECT_EQ(names(palette->groups[0]->entries), (std::vector<std::string>{"Gold", "Iron"}));
  orvo::MaterialGroup* again = group("Again");
  cache("Lead")->setMaterialGroup(again);
  palette->rebuild();
  palette->selectGroup(again);
  // Delete with its members asks first: no answer (nobody to ask) and No keep everything.
  palette->deleteSelection(true);
  orvo::queueMessageBoxAnswer(0);
  palette->deleteSelection(true);
  EXPECT_EQ(scene->materialGroups.size(), 1u);
  EXPECT_NE(orvo::findResource("Lead"), nullptr);
  orvo::queueMessageBoxAnswer(1);
  palette->deleteSelection(true);
  EXPECT_TRUE(scene->materialGroups.empty());
  EXPECT_EQ(orvo::findResource("Lead"), nullptr);
  EXPECT_NE(orvo::findResource("Gold"), nullptr);
}

TEST_F(Palette, DuplicateRenameAndRegroup) {
  orvo::MaterialGroup* metals = group("Metals");
  cache("Brick")->setMaterialGroup(metals);
  cache("Brick (1)");
  palette->rebuild();
  SmartReference<orvo::MaterialResource> copy =
      palette->duplicateMaterial(SmartReference<orvo::MaterialResource>(
                                     static_cast<orvo::MaterialResource*>(orvo::findResource("Brick"))),
                                 nullptr);
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy->name(), "Brick (2)");
  EXPECT_EQ(copy->getMaterialGroup(), metals);
  // A rename to a taken name, to its own name, to nothing or to blanks only changes nothing; a
  // free one renames.
  ASSERT_TRUE(select("Brick"));
  orvo::takePendingActionName();
  for (const char* name : {"Brick (1)", "Brick", "", "   ", " \t "}) palette->onRenameCommitted(name);
  EXPECT_EQ(selected(), "Brick");
  EXPECT_EQ(orvo::pendingActionName(), "");
  palette->onRenameCommitted("Clay");
  EXPECT_EQ(selected(), "Clay");
  EXPECT_NE(orvo::findResource("Clay"), nullptr);
  EXPECT_EQ(orvo::findResource("Brick"), nullptr);
  // Choosing the group it is in changes nothing; another one clears the selection.
  palette->assignGroupFromMenu(4);
  EXPECT_EQ(selected(), "Clay");
  palette->assignGroupFromMenu(2);
  EXPECT_EQ(selected(), "<none>");
  EXPECT_EQ(static_cast<orvo::MaterialResource*>(orvo::findResource("Clay"))->getMaterialGroup(), nullptr);
}

TEST_F(Palette, ClipboardPayloadsCopyAndPaste) {
  cache("Brick");
  palette->rebuild();
  ASSERT_TRUE(select("Brick"));
  orvo::copyMaterialToClipboard(palette->getSelectedMaterial().get());
  EXPECT_EQ(orvo::clipboardPayloadTypes(), std::vector<std::string>{"Material"});
  EXPECT_TRUE(palette->paste(false));
  EXPECT_NE(orvo::findResource("Brick 1"), nullptr);
  EXPECT_EQ(static_cast<orvo::MaterialResource*>(orvo::findResource("Brick 1"))->getMaterialGroup(), nullptr);
  EXPECT_EQ(selected(), "Brick");  // pasted materials are not selected

  orvo::MaterialGroup* metals = group("Metals");
  for (const char* name : {"Iron", "Gold", "Tin"}) cache(name)->setMaterialGroup(metals);
  palette->rebuild();
  palette->selectGroup(metals);
  palette->groups[size_t(palette->selectedGroup)]->copyToClipboard();
  EXPECT_EQ(orvo::clipboardPayloadTypes(), std::vector<std::string>{"Material-Group"});
  orvo::takePendingActionName();
  EXPECT_TRUE(palette->paste(false));
  ASSERT_EQ(scene->materialGroups.size(), 2u);
  EXPECT_EQ(scene->materialGroups[1]->name, "Metals 1");
  EXPECT_EQ(scene->materialGroups[1]->members().size(), 3u);
  EXPECT_EQ(orvo::takePendingActionName(), "Paste Material Group");
}

TEST_F(Palette, HostileGroupPayloadIsRefusedWithNothingAdded) {
  // A "Meta" block claiming 2^31 materials (stored as a signed count), and one claiming more
  // blocks than the payload's bytes could hold.
  for (int64_t claimed : {int64_t(1) << 31, int64_t(1000)}) {
    orvo::CopyPayload payload("Material-Group");
    orvo::Serializer serializer(&payload.stream());
    orvo::Serializer::WriteBlock meta("Meta", serializer);
    meta.addString("grpname", "Evil");
    meta.addI32("count", int32_t(uint32_t(claimed)));
    meta.finish();
    orvo::clearClipboard();
    ASSERT_TRUE(payload.copyToClipboard());
    const size_t groups = scene->materialGroups.size();
    const uint32_t cached = orvo::resourceCacheSize();
    EXPECT_FALSE(palette->paste(false)) << claimed;
    EXPECT_EQ(scene->materialGroups.size(), groups);
    EXPECT_EQ(orvo::resourceCacheSize(), cached);
  }
}

TEST_F(Palette, ImportByKindExportAndTheirFailures) {
  const kvtest::TempDir temp;
  const std::string& folder = temp.path();
  const std::string brick = folder + "/Brick.qxmat";
  std::ofstream(brick) << orvo::kDefaultMaterialText;
  for (const char* expected : {"Brick", "Brick2", "Brick3"}) {
    SmartReference<orvo::MaterialResource> material = palette->importMaterial(brick.c_str());
    ASSERT_TRUE(material);
    EXPECT_STREQ(material->name(), expected);
  }
  EXPECT_EQ(orvo::takePendingActionName(), "Import Material (Brick)");
  // A Wavefront library while a group is selected: all its materials join the group, which
  // opens; the first is selected; no undo name.
  const std::string library = folder + "/lib.mtl";
  std::ofstream(library) << "newmtl Red\nKd 1 0 0\nnewmtl Green\nKd 0 1 0\nnewmtl Blue\nKd 0 0 1\n";
  orvo::MaterialGroup* imported = group("Imported");
  imported->collapsed = true;
  palette->rebuild();
  palette->selectGroup(imported);
  orvo::takePendingActionName();
  ASSERT_TRUE(palette->importMaterial(library.c_str()));
  EXPECT_EQ(imported->members().size(), 3u);
  EXPECT_FALSE(imported->collapsed);
  EXPECT_EQ(selected(), "Red");
  EXPECT_EQ(orvo::pendingActionName(), "");
  // A file that gives no material says so (the readers themselves stay quiet).
  for (const char* name : {"/missing.qxmat", "/nomerge.qxmat", "/empty.mtl"}) {
    if (std::string(name) != "/missing.qxmat") std::ofstream(folder + name) << "@Sub SRAlbedo = SRAlbedoMap\n@End\n";
    orvo::clearLastLogError();
    EXPECT_FALSE(palette->importMaterial((folder + name).c_str()));
    EXPECT_EQ(std::string(orvo::getLastLogError()), "cannot import material from " + folder + name);
  }
  // Export: a target that cannot be written answers false and keeps an older file's bytes.
  ASSERT_TRUE(select("Brick"));
  const std::string out = folder + "/out.qxmat";
  ASSERT_TRUE(window->exportTo(out));
  std::ifstream back(out);
  const std::string written((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, palette->getSelectedMaterial()->toString());
  EXPECT_FALSE(window->exportTo(folder + "/no/such/folder/out.qxmat"));
}

// The program works in its executable's folder, not in the one holding "data": the presets are
// data names, read from the data folder wherever the program was started.
TEST_F(Palette, PresetsLoadFromAnyWorkingFolder) {
  const kvtest::TempDir temp;
  char kept[4096];
  ASSERT_NE(getcwd(kept, sizeof(kept)), nullptr);
  ASSERT_EQ(chdir(temp.path().c_str()), 0);
  const int32_t handedness = orvo::preferences().defaultTangentHandedness;
  orvo::preferences().defaultTangentHandedness = 1;  // Left-Handed
  orvo::MaterialResource* first = window->loadPreset("Copper", "data/mat/Copper.qxmat");
  orvo::MaterialResource* second = window->loadPreset("Copper", "data/mat/Copper.qxmat");
  orvo::preferences().defaultTangentHandedness = handedness;
  ASSERT_EQ(chdir(kept), 0);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_STREQ(first->name(), "Copper 1");
  EXPECT_STREQ(second->name(), "Copper 2");
  EXPECT_EQ(selected(), "Copper 2");
  EXPECT_EQ(orvo::takePendingActionName(), "Import Material (Copper 1)");
  bool flipY = false;
  ASSERT_TRUE(second->getSubroutine(1));
  EXPECT_TRUE(second->getSubroutine(1)->getBoolField("Flip Y", flipY));
  EXPECT_TRUE(flipY);
  float albedo[3] = {0, 0, 0};
  ASSERT_TRUE(second->getSubroutine(2));
  EXPECT_TRUE(second->getSubroutine(2)->getColorField("Color", albedo));
  EXPECT_FLOAT_EQ(albedo[0], 0.95f);
}

TEST_F(Palette, ApplyReachesUnlockedSubMeshesOnly) {
  cache("Paint");
  palette->rebuild();
  ASSERT_TRUE(select("Paint"));
  SmartReference<orvo::MeshSceneObject> mesh(new orvo::MeshSceneObject(scene.get()));
  scene->addObject(SmartReference<orvo::SceneObject>(mesh.get()));
  orvo::MeshDesc desc;
  desc.numVertices = 3;
  desc.numIndices = 3;
  SmartReference<orvo::Mesh> triangle = orvo::makeReference<orvo::Mesh>(desc);
  mesh->setMesh(triangle, 0);
  SmartReference<orvo::SubMeshSceneObject> open(new orvo::SubMeshSceneObject(scene.get()));
  SmartReference<orvo::SubMeshSceneObject> locked(new orvo::SubMeshSceneObject(scene.get()));
  for (auto* sub : {open.get(), locked.get()}) {
    mesh->addChild(SmartReference<orvo::SceneObject>(sub), false);
    sub->setup(orvo::createMaterial("Old", nullptr, false), 0, 3, 0, 0);
  }
  locked->flags |= orvo::SOF_LOCKED;
  scene->selection = {SmartReference<orvo::SceneObject>(mesh.get())};
  orvo::takePendingActionName();
  window->applyToSelection();
  EXPECT_EQ(open->getMaterial().get(), palette->getSelectedMaterial().get());
  EXPECT_STREQ(locked->getMaterial()->name(), "Old");
  EXPECT_EQ(orvo::takePendingActionName(), "Apply Material");
  // Clear Unused keeps the applied material and removes one only the palette lists.
  cache("Unused");
  window->deleteUnusedMaterials();
  EXPECT_NE(orvo::findResource("Paint"), nullptr);
  EXPECT_EQ(orvo::findResource("Unused"), nullptr);
}

TEST_F(Palette, UndoKeepsTheSelectionByName) {
  for (const char* name : {"A", "B"}) cache(name);
  palette->rebuild();
  ASSERT_TRUE(select("B"));
  window->rememberSelection();
  palette->clearSelection();
  window->restoreSelection();
  EXPECT_EQ(selected(), "B");
}

TEST_F(Palette, EmptyClipboardShowsPasteMaterialDisabledInBothMenus) {
  orvo::MaterialGroup* metals = group("Metals");
  cache("Iron")->setMaterialGroup(metals);
  palette->rebuild();
  MaterialPalette::Rects header;
  ASSERT_TRUE(palette->blockRects(1, header));
  MaterialPalette::CellRects cell;
  ASSERT_TRUE(palette->cellRects(palette->findEntryByName("Iron"), cell));
  for (float y : {header.header.y0 + 8.0f, cell.cell.y0 + 8.0f}) {
    SmartReference<orvo::ContextMenu> menu(palette->buildContextMenu(40.0f, y));
    int row = -1;
    for (size_t i = 0; i < menu->itemCount(); ++i)
      if (menu->item(int(i))->label == "Paste Material") row = int(i);
    ASSERT_GE(row, 0) << y;
    EXPECT_FALSE(menu->isRowEnabled(row)) << y;
  }
}

}  // namespace

namespace {

TEST_F(Palette, DeleteKeysWithoutModifiersOnly) {
  for (const char* name : {"A", "B"}) cache(name);
  palette->rebuild();
  ASSERT_TRUE(select("B"));
  orvo::Input input;
  input.key(orvo::Input::KEY_SHIFT).down = 1;
  input.key(orvo::Input::KEY_DELETE).down = input.key(orvo::Input::KEY_DELETE).pressed = 1;
  EXPECT_FALSE(window->onKeyDown(input));
  EXPECT_NE(orvo::findResource("B"), nullptr);
  input = orvo::Input();
  input.key(orvo::Input::KEY_BACKSPACE).down = input.key(orvo::Input::KEY_BACKSPACE).pressed = 1;
  EXPECT_TRUE(window->onKeyDown(input));
  EXPECT_EQ(orvo::findResource("B"), nullptr);
  EXPECT_EQ(selected(), "A");
}

TEST_F(Palette, WindowHeightIsSharedBetweenPaletteAndPanel) {
  SmartReference<orvo::MaterialWindow> fresh(new orvo::MaterialWindow([this]() { return scene.get(); }));
  for (float h : {4.0f, 420.0f}) fresh->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 292.0f, h));
  const float palette0 = fresh->paletteBox->getQuad().height();
  const float panel0 = fresh->propertiesBox->getQuad().height();
  EXPECT_EQ(palette0, 210.0f);  // half of the first height
  EXPECT_EQ(panel0, 420.0f - 41.0f - 210.0f);
  fresh->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 292.0f, 520.0f));
  EXPECT_NEAR(fresh->paletteBox->getQuad().height() - palette0, 50.0f, 1.0f);
  EXPECT_NEAR(fresh->propertiesBox->getQuad().height() - panel0, 50.0f, 1.0f);
}

}  // namespace

namespace {

TEST_F(Palette, PressesSelectCollapseRenameAndActivate) {
  orvo::MaterialGroup* metals = group("Metals");
  cache("Iron")->setMaterialGroup(metals);
  cache("Stone");
  palette->rebuild();
  int activated = 0;
  palette->onActivate = [&](MaterialPalette*) { ++activated; };
  MaterialPalette::CellRects stone, iron;
  ASSERT_TRUE(palette->cellRects(palette->findEntryByName("Stone"), stone));
  ASSERT_TRUE(palette->cellRects(palette->findEntryByName("Iron"), iron));
  // A press on the thumbnail selects; a second one within 0.5 s activates.
  palette->pressAt(orvo::Control::LEFT, stone.thumbnail.x0 + 5, stone.thumbnail.y0 + 5, 10.0);
  EXPECT_EQ(selected(), "Stone");
  palette->pressAt(orvo::Control::LEFT, stone.thumbnail.x0 + 5, stone.thumbnail.y0 + 5, 10.3);
  EXPECT_EQ(activated, 1);
  palette->pressAt(orvo::Control::LEFT, stone.thumbnail.x0 + 5, stone.thumbnail.y0 + 5, 11.0);
  EXPECT_EQ(activated, 1);
  // A second press on the selected entry's label opens the rename box.
  palette->pressAt(orvo::Control::LEFT, stone.label.x0 + 5, stone.label.y0 + 5, 12.0);
  EXPECT_TRUE(palette->renaming());
  palette->onRenameCommitted("Granite");
  EXPECT_FALSE(palette->renaming());
  EXPECT_EQ(selected(), "Granite");
  // The collapse icon toggles the group and keeps both selections.
  MaterialPalette::Rects header;
  ASSERT_TRUE(palette->blockRects(1, header));
  palette->pressAt(orvo::Control::LEFT, header.header.x0 + 2, header.header.y0 + 8, 13.0);
  EXPECT_TRUE(metals->collapsed);
  EXPECT_EQ(selected(), "Granite");
  EXPECT_FALSE(palette->cellRects(palette->findEntryByName("Iron"), iron));
  // A press on the name selects the group and clears the material.
  palette->pressAt(orvo::Control::LEFT, header.label.x0 + 2, header.header.y0 + 8, 14.0);
  ASSERT_NE(palette->selectedBlockGroup(), nullptr);
  EXPECT_EQ(selected(), "<none>");
}

}  // namespace

namespace {

TEST_F(Palette, DoubleClickIsTimedByThePressesNotByThePasses) {
  cache("Stone");
  palette->rebuild();
  int activated = 0;
  palette->onActivate = [&](MaterialPalette*) { ++activated; };
  MaterialPalette::CellRects stone;
  ASSERT_TRUE(palette->cellRects(palette->findEntryByName("Stone"), stone));
  // The thumbnail's point in root space, as a press reaches the palette.
  float x = stone.thumbnail.x0 + 5, y = palette->getQuad().height() - (stone.thumbnail.y0 + 5);
  orvo::Control::toRoot(palette, x, y);
  struct Case {
    double gap;      // between the presses' events
    float passStep;  // the frame step of the pass between them
    int activations;
  };
  for (const Case& c : {Case{0.05, 0.5f, 1}, Case{0.7, 0.02f, 0}}) {
    palette->clearSelection();
    activated = 0;
    orvo::Input input;
    const double start = orvo::guiCurrentTime() + 10.0;  // well past any earlier press
    for (double at : {start, start + c.gap}) {
      input.beginFrame();
      input.queueButton(orvo::Control::LEFT, true, 0, 0, at);
      input.endFrame(0.0);
      palette->onMouseDown(orvo::Control::LEFT, x, y, input);
      orvo::advanceGUIClock(c.passStep);
    }
    EXPECT_EQ(selected(), "Stone") << c.gap;
    EXPECT_EQ(activated, c.activations) << c.gap;
  }
}

TEST_F(Palette, DropsRegroupImportAndRefuse) {
  orvo::MaterialGroup* metals = group("Metals");
  cache("Iron");
  palette->rebuild();
  ASSERT_TRUE(select("Iron"));
  SmartReference<orvo::DragPayload> swatch = palette->createDragPayload(0, 0);
  ASSERT_TRUE(swatch);
  MaterialPalette::Rects block;
  ASSERT_TRUE(palette->blockRects(1, block));
  orvo::takePendingActionName();
  EXPECT_TRUE(palette->dropAt(10.0f, block.block.y0 + 5.0f, swatch.get()));
  EXPECT_EQ(findResourceGroup("Iron"), "Metals");
  EXPECT_EQ(orvo::takePendingActionName(), "Add Material To Group");
  // A library asset of another kind and a plain payload are refused.
  SmartReference<orvo::DragPayloadLibrary> sky(new orvo::DragPayloadLibrary());
  sky->assetKind = 3;
  sky->path = "/tmp/sky.qxsky";
  EXPECT_FALSE(palette->acceptsDrop(0, 0, SmartReference<orvo::DragPayload>(sky.get())));
  EXPECT_FALSE(palette->dropAt(10.0f, 5.0f, sky.get()));
  SmartReference<orvo::DragPayload> plain(new orvo::DragPayload());
  EXPECT_FALSE(palette->dropAt(10.0f, 5.0f, plain.get()));
  // Of several dropped files only the first usable one is imported.
  const kvtest::TempDir temp;
  const std::string& folder = temp.path();
  std::ofstream(folder + "/Wood.qxmat") << orvo::kDefaultMaterialText;
  std::ofstream(folder + "/Clay.qxmat") << orvo::kDefaultMaterialText;
  SmartReference<orvo::DragPayloadFiles> files(new orvo::DragPayloadFiles());
  files->files = {folder + "/notes.txt", folder + "/Wood.qxmat", folder + "/Clay.qxmat"};
  palette->clearSelection();
  EXPECT_TRUE(palette->dropAt(10.0f, 5.0f, files.get()));
  EXPECT_NE(orvo::findResource("Wood"), nullptr);
  EXPECT_EQ(orvo::findResource("Clay"), nullptr);
  (void)metals;
}

// A library material dropped on the palette names its textures by the library folder's macro,
// as the scene then stores them: they are found again after the folder moved.
TEST_F(Palette, LibraryMaterialDropKeepsTheFolderMacro) {
  const kvtest::TempDir temp;
  const std::string folder = temp.path() + "/user";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::string tga(18, '\0');
  tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
  std::ofstream(folder + "/wood.tga", std::ios::binary) << tga << std::string(3, char(0x80));
  std::ofstream(folder + "/Planks.qxmat")
      << "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file \"wood.tga\" @EndTex\n@End\n\n@Sub SRMerge = SRMerge\n@End\n";
  if (!orvo::setPathMacro("ORVOUSERLIBRARY", folder.c_str())) orvo::registerPathMacro("ORVOUSERLIBRARY", folder.c_str());
  SmartReference<orvo::DragPayloadLibrary> planks(new orvo::DragPayloadLibrary());
  planks->assetKind = 2;
  planks->path = "%ORVOUSERLIBRARY%/Planks.qxmat";
  EXPECT_TRUE(palette->dropAt(10.0f, 5.0f, planks.get()));
  orvo::setPathMacro("ORVOUSERLIBRARY", "");
  auto* material = static_cast<orvo::MaterialResource*>(orvo::findResource("Planks"));
  ASSERT_TRUE(material);
  const std::string text = material->toString();
  EXPECT_NE(text.find("@Tex file \"%ORVOUSERLIBRARY%/wood.tga\""), std::string::npos) << text;
  EXPECT_EQ(text.find(folder), std::string::npos) << text;
}

}  // namespace

namespace {

TEST_F(Palette, PasteSlotTakesOnlyThatSlot) {
  cache("Target");
  SmartReference<orvo::MaterialResource> source =
      orvo::createMaterial("Source", "@Sub SRAlbedo = SRAlbedoMap\nColor = 0.5 0.25 0\n@End\n\n@Sub SRMerge = SRMerge\n@End\n",
                           true);
  ASSERT_TRUE(source);
  palette->rebuild();
  orvo::copyMaterialToClipboard(source.get());
  ASSERT_TRUE(select("Target"));
  SmartReference<orvo::MaterialResource> target = palette->getSelectedMaterial();
  ASSERT_TRUE(target->getSubroutine(5));  // the default text has a reflection
  orvo::takePendingActionName();
  palette->pasteSlotSettings(5);  // the source has no reflection block: the slot ends up empty
  EXPECT_FALSE(target->getSubroutine(5));
  EXPECT_TRUE(target->getSubroutine(3));  // diffusion untouched
  EXPECT_EQ(orvo::takePendingActionName(), "Paste Reflection Settings");
  palette->pasteSlotSettings(2);
  EXPECT_NE(target->toString().find("Color = 0.5 0.25 0"), std::string::npos);
  EXPECT_TRUE(target->getSubroutine(3));
  palette->pasteSlotSettings(16);  // no such slot: nothing
  EXPECT_EQ(orvo::takePendingActionName(), "Paste Albedo Settings");
  // Paste Material Settings replaces the whole material with the payload's text.
  EXPECT_TRUE(palette->paste(true));
  EXPECT_FALSE(target->getSubroutine(3));
}

// A payload whose text has no merge section pastes nothing: the selected material keeps every
// slot and value, the paste reports failure and names no step; a new material is not made.
TEST_F(Palette, PastesWithoutAMergeSectionKeepTheMaterial) {
  cache("Target");
  palette->rebuild();
  ASSERT_TRUE(select("Target"));
  SmartReference<orvo::MaterialResource> target = palette->getSelectedMaterial();
  const std::string before = target->toString();
  orvo::CopyPayload payload("Material");
  {
    orvo::Serializer serializer(&payload.stream());
    orvo::Serializer::WriteBlock block("Mat", serializer);
    block.addString("str", "@Sub SRAlbedo = SRAlbedoMap\nColor = 1 0 0\n@End\n");
    block.addString("name", "Broken");
    block.finish();
  }
  orvo::clearClipboard();
  ASSERT_TRUE(payload.copyToClipboard());
  const uint32_t cached = orvo::resourceCacheSize();
  orvo::takePendingActionName();
  EXPECT_FALSE(palette->paste(true));
  EXPECT_EQ(target->toString(), before);
  EXPECT_TRUE(target->getSubroutine(15));
  palette->pasteSlotSettings(15);  // the merge slot from a text without one
  EXPECT_EQ(target->toString(), before);
  EXPECT_EQ(orvo::takePendingActionName(), "");
  EXPECT_FALSE(palette->paste(false));
  EXPECT_EQ(orvo::resourceCacheSize(), cached);
  // A group of such texts: neither its materials nor the group itself are made.
  orvo::CopyPayload group("Material-Group");
  {
    orvo::Serializer serializer(&group.stream());
    orvo::Serializer::WriteBlock meta("Meta", serializer);
    meta.addString("grpname", "Broken");
    meta.addI32("count", 2);
    meta.finish();
    for (const char* name : {"A", "B"}) {
      orvo::Serializer::WriteBlock block("Mat", serializer);
      block.addString("str", "@Sub SRAlbedo = SRAlbedoMap\n@End\n");
      block.addString("name", name);
      block.finish();
    }
  }
  orvo::clearClipboard();
  ASSERT_TRUE(group.copyToClipboard());
  EXPECT_FALSE(palette->paste(false));
  EXPECT_TRUE(scene->materialGroups.empty());
  EXPECT_EQ(orvo::resourceCacheSize(), cached);
  EXPECT_EQ(orvo::takePendingActionName(), "");
}

}  // namespace

namespace {

TEST_F(Palette, TextureProjectFromMaterialTakesTheNextFreeNumber) {
  for (const char* name : {"Texture Project 1", "Texture Project 2"}) {
    SmartReference<orvo::SceneObject> taken(new orvo::GroupSceneObject(scene.get()));
    taken->name = name;
    scene->addObject(taken);
  }
  cache("Paint");
  palette->rebuild();
  ASSERT_TRUE(select("Paint"));
  orvo::takePendingActionName();
  palette->createTextureProjectFromMaterial();
  orvo::SceneObject* made = scene->findObjectByName("Texture Project 3");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getTypeCode(), orvo::fourCC("PNTO"));
  ASSERT_EQ(scene->selection.size(), 1u);
  EXPECT_EQ(scene->selection[0].get(), made);
  EXPECT_EQ(orvo::takePendingActionName(), "Create Texture Project From Material");
}

}  // namespace
