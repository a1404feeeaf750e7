// The scene window on the headless desktop: how a change of height is shared between tree and
// object panel, the delete keys, the object panel following the selection, the selection kept
// across a revert, and the tree's rows (icons, light tint, flags) and where the row menu pastes.
#include <gtest/gtest.h>

#include <cmath>

#include "app/editor.h"
#include "app/historyoutline.h"
#include "app/historywindow.h"
#include "editor/propertieswindow.h"
#include "app/sceneoutlinecontrol.h"
#include "app/scenewindow.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "editor/dragpayloadmaterial.h"
#include "gui/button.h"
#include "gui/contextmenu.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/lockablecontrol.h"
#include "gui/desktop.h"
#include "gui/scrollbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "scene/history.h"
#include "scene/skyboxsceneobject.h"
#include "headlessdesktop/headlessdesktop.h"
#include "render/light.h"
#include "scene/fog.h"
#include "scene/fogsceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/transformsceneobject.h"

namespace {

using orvo::SmartReference;

class SceneWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvo::setDesktop(&m_desktop);
    editor = new orvo::Editor();
    editor->scene = new orvo::Scene(true);
    window = new orvo::SceneWindow(*editor);
    window->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 300.0f, 4.0f));
    orvo::takePendingActionName();
    orvo::discardEvents();
  }
  void TearDown() override {
    window = nullptr;
    delete editor;
    orvo::UIFrame::destroyAllFrames();
    orvo::setDesktop(nullptr);
    orvo::GUIDraw::shutdown();
    orvo::discardEvents();
    orvo::takePendingActionName();
  }
  void resize(float p_height) { window->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 300.0f, p_height)); }
  float treeHeight() const { return window->getTreeBox()->getQuad().height(); }
  float panelHeight() const { return window->getPropertiesBox()->getQuad().height(); }
  orvo::SceneObject* add(orvo::SceneObject* p_object, const std::string& p_name,
                         orvo::SceneObject* p_parent = nullptr) {
    p_object->name.assign(p_name);
    (p_parent ? p_parent : editor->scene->getRoot())->addChild(SmartReference<orvo::SceneObject>(p_object), true);
    return p_object;
  }
  orvo::SceneObject* group(const char* p_name) { return add(new orvo::GroupSceneObject(editor->scene.get()), p_name); }
  std::vector<std::string> selectedNames() const {
    std::vector<std::string> names;
    for (const auto& object : editor->scene->selection) names.push_back(object->name);
    return names;
  }

  // A root-space point on the object's row name (the tree laid out at 410 high); false when the
  // row is not shown.
  bool pointOf(orvo::SceneObject* p_object, float& r_x, float& r_y) {
    orvo::SceneOutlineControl* tree = window->getOutline();
    tree->animateSelf();
    window->layout();
    const orvo::GUIQuad box = window->getTreeBox()->getQuad();
    for (float y = box.top() - 0.5f; y > box.bottom(); y -= 1.0f)
      for (float x = box.left(); x < box.right(); x += 2.0f) {
        orvo::Outline::Item item;
        if (tree->pickRow(x, y, &item) == orvo::Outline::ZONE_LABEL && item.handle == p_object) {
          r_x = x;
          r_y = y;
          return true;
        }
      }
    return false;
  }
  // Labels of a menu's rows ("" a separator, ">LABEL" a submenu, "!" before a disabled row).
  static std::vector<std::string> rows(orvo::Menu& r_menu) {
    std::vector<std::string> out;
    for (size_t i = 0; i < r_menu.itemCount(); ++i) {
      const orvo::Menu::MenuItem* row = r_menu.item(static_cast<int>(i));
      std::string label = row->submenu ? ">" + row->label : row->label;
      if (!row->label.empty() && !r_menu.isRowEnabled(static_cast<int>(i))) label = "!" + label;
      out.push_back(label);
    }
    return out;
  }

  platform::HeadlessDesktop m_desktop;
  orvo::Editor* editor = nullptr;
  SmartReference<orvo::SceneWindow> window;
};

TEST_F(SceneWindowTest, HeightIsSharedBetweenTreeAndPanel) {
  // The first layout after construction gives the tree half the window, the panel the rest
  // below the button row and the separator.
  resize(410.0f);
  const float tree = treeHeight(), panel = panelHeight();
  EXPECT_EQ(tree, 205.0f);
  EXPECT_EQ(panel, 410.0f - 41.0f - 205.0f);
  // Growing by 100 gives each box about half.
  resize(510.0f);
  EXPECT_NEAR(treeHeight() - tree, 50.0f, 1.0f);
  EXPECT_NEAR(panelHeight() - panel, 50.0f, 1.0f);
  // Shrinking to the minimum never takes either box below 32.
  resize(210.0f);
  EXPECT_GE(treeHeight(), 32.0f);
  EXPECT_GE(panelHeight(), 32.0f);
  // Below the minimum height nothing moves.
  const float t = treeHeight(), p = panelHeight();
  resize(150.0f);
  resize(120.0f);
  EXPECT_EQ(treeHeight(), t);
  EXPECT_EQ(panelHeight(), p);
}

TEST_F(SceneWindowTest, HeightChangeThroughAnUndockedStateIsShared) {
  // A workspace moving the window to another stack undocks it first (a height below the
  // minimum), then docks it at the new stack's height: the change from the height the boxes were
  // fitted to is shared as a direct resize shares it.
  resize(410.0f);
  resize(210.0f);
  const float tree = treeHeight(), panel = panelHeight();
  resize(-23.0f);
  resize(810.0f);
  EXPECT_NEAR(treeHeight() - tree, 300.0f, 1.0f);
  EXPECT_NEAR(panelHeight() - panel, 300.0f, 1.0f);
  EXPECT_NEAR(treeHeight() + panelHeight(), 810.0f - 41.0f, 1.0f);
  // Back into a short stack the same way, the boxes end as a direct resize leaves them.
  resize(1.0f);
  resize(410.0f);
  SmartReference<orvo::SceneWindow> direct(new orvo::SceneWindow(*editor));
  for (float h : {4.0f, 410.0f, 210.0f, 810.0f, 410.0f}) direct->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 300.0f, h));
  EXPECT_EQ(treeHeight(), direct->getTreeBox()->getQuad().height());
  EXPECT_EQ(panelHeight(), direct->getPropertiesBox()->getQuad().height());
}

TEST_F(SceneWindowTest, NewWindowSharesItsFirstHeight) {
  // A window made as the program makes one, 1 high until it is docked: its first height is
  // shared as the first layout shares it, the tree half, the panel the rest.
  SmartReference<orvo::SceneWindow> fresh(new orvo::SceneWindow(*editor));
  for (float h : {1.0f, 120.0f, 410.0f}) fresh->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 300.0f, h));
  EXPECT_EQ(fresh->getTreeBox()->getQuad().height(), 205.0f);
  EXPECT_EQ(fresh->getPropertiesBox()->getQuad().height(), 410.0f - 41.0f - 205.0f);
  // Later heights are shared as changes, not split again.
  fresh->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 300.0f, 510.0f));
  EXPECT_NEAR(fresh->getTreeBox()->getQuad().height(), 255.0f, 1.0f);
}

TEST_F(SceneWindowTest, DragNearTheTreeEdgesScrolls) {
  resize(410.0f);
  const orvo::GUIQuad box = window->getTreeBox()->getQuad();
  const float x = box.left() + 10.0f;
  const struct {
    float x, y, speed;
  } cases[] = {{x, box.top() - 3.0f, -15.0f},  {x, box.bottom() + 4.0f, 15.0f}, {x, box.bottom() + 40.0f, 0.0f},
               {box.right() + 5.0f, box.top() - 3.0f, 0.0f}};
  for (const auto& c : cases) {
    window->updateScrollSpeed(c.x, c.y);
    EXPECT_EQ(window->getScrollSpeed(), c.speed) << c.x << "," << c.y;
  }
  // The drag's end stops the scrolling.
  window->updateScrollSpeed(x, box.top() - 3.0f);
  window->getOutline()->releaseCallback(0.0f, 0.0f);
  EXPECT_EQ(window->getScrollSpeed(), 0.0f);
}

TEST_F(SceneWindowTest, DeleteKeysDeleteOncePerPressAndNotWithModifiers) {
  orvo::SceneObject* a = group("A");
  orvo::SceneOutlineControl* tree = window->getOutline();
  orvo::Input input;
  // Ctrl+Backspace deletes nothing.
  tree->selectObject(a, false, false);
  input.key(orvo::Input::KEY_CTRL).down = 1;
  input.key(orvo::Input::KEY_BACKSPACE).down = input.key(orvo::Input::KEY_BACKSPACE).pressed = 1;
  EXPECT_FALSE(window->onKeyDown(input));
  window->processKeyboard(input);
  EXPECT_NE(editor->scene->findObjectByName("A"), nullptr);
  EXPECT_EQ(orvo::queuedEventCount(), 0u);
  // Delete alone: the key handler and the per-frame handler share one press, one delete.
  input = orvo::Input();
  input.key(orvo::Input::KEY_DELETE).down = input.key(orvo::Input::KEY_DELETE).pressed = 1;
  EXPECT_TRUE(window->onKeyDown(input));
  window->processKeyboard(input);
  EXPECT_EQ(editor->scene->findObjectByName("A"), nullptr);
  EXPECT_EQ(orvo::queuedEventCount(), 1u);
  EXPECT_EQ(orvo::takePendingActionName(), "Delete A");
  // The next press deletes again when no focused control took it: the shortcut pass, after the
  // per-frame handler saw the press.
  orvo::discardEvents();
  orvo::Input released;
  window->processKeyboard(released);
  window->processKeyboard(input);
  EXPECT_EQ(orvo::queuedEventCount(), 0u);
  window->handleShortcut(input);
  EXPECT_EQ(orvo::queuedEventCount(), 1u);
  // A press that another window's key handler answered (no shortcut pass) deletes nothing.
  orvo::discardEvents();
  orvo::SceneObject* b = group("B");
  tree->selectObject(b, false, false);
  window->processKeyboard(released);
  window->processKeyboard(input);
  EXPECT_NE(editor->scene->findObjectByName("B"), nullptr);
  EXPECT_EQ(orvo::queuedEventCount(), 0u);
}

TEST_F(SceneWindowTest, ObjectPanelFollowsTheSelection) {
  orvo::SceneObject* a = group("A");
  orvo::SceneObject* b = group("B");
  orvo::SceneOutlineControl* tree = window->getOutline();
  orvo::PropertiesWindow* panel = window->getProperties();
  ASSERT_NE(panel->placeholder(), nullptr);
  EXPECT_STREQ(panel->placeholder(), "No Selection");
  tree->selectObject(a, false, false);
  EXPECT_EQ(panel->placeholder(), nullptr);
  EXPECT_FALSE(window->getVeil()->isLocked());
  tree->selectObject(b, true, false);
  EXPECT_STREQ(panel->placeholder(), "Multiple Selections");
  // Locking through the row raises the veil over the panel of the one selected object.
  tree->selectObject(b, false, false);
  orvo::Outline::Item row;
  tree->fillRow(b, row);
  tree->setLocked(row, true);
  EXPECT_TRUE(window->getVeil()->isLocked());
  EXPECT_EQ(orvo::takePendingActionName(), "Lock B");
  // A selection made elsewhere (a temporary outline of the scene) reaches the panel too.
  orvo::SceneOutline(*editor->scene).selectObject(nullptr, false, false);
  EXPECT_STREQ(panel->placeholder(), "No Selection");
  EXPECT_FALSE(window->getVeil()->isLocked());
}

TEST_F(SceneWindowTest, SelectionIsRestoredByUidInItsOrder) {
  orvo::SceneObject* a = group("A");
  orvo::SceneObject* b = group("B");
  orvo::SceneObject* c = group("C");
  orvo::SceneOutlineControl* tree = window->getOutline();
  tree->selectObject(c, false, false);
  tree->selectObject(a, true, false);
  tree->selectObject(b, true, false);
  window->rememberSelection();
  tree->selectObject(nullptr, false, false);
  editor->scene->getRoot()->removeChild(b);
  window->restoreSelection();
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"C", "A"}));
  EXPECT_TRUE(window->savedUids.empty());
}

TEST_F(SceneWindowTest, RowsCarryIconsTintAndFlags) {
  struct Case {
    uint32_t code;
    const char* file;
  } cases[] = {{orvo::fourCC("MSHO"), "outlineiconmesh.tga"},     {orvo::fourCC("SMHO"), "outlineiconsubmesh.tga"},
               {orvo::fourCC("LITO"), "outlineiconlight.tga"},    {orvo::fourCC("TTBL"), "outlineiconturntable.tga"},
               {orvo::fourCC("BKCO"), "outlineiconbakerdstcage.tga"}, {orvo::fourCC("PNTO"), "outlineiconpaintproject.tga"},
               {orvo::fourCC("GRPO"), "outlineicongroup.tga"},    {orvo::fourCC("XXXX"), "outlineicongroup.tga"}};
  for (const Case& c : cases)
    EXPECT_STREQ(orvo::SceneOutlineControl::iconFileOf(orvo::SceneOutlineControl::iconIndexOf(c.code)),
                 c.file)
        << c.code;
  // Brightness 1: level 0.375; 10^10 and above: level 1; 0 is the darkest level.
  const float white[3] = {1.0f, 1.0f, 1.0f};
  const struct {
    float brightness, s;
  } tints[] = {{1.0f, std::sqrt(0.375f) * 0.65f + 0.35f}, {1e10f, 1.0f}, {1e30f, 1.0f}, {0.0f, 0.35f}};
  for (const auto& t : tints) {
    float rgba[4];
    orvo::SceneOutlineControl::lightTint(t.brightness, white, rgba);
    EXPECT_NEAR(rgba[0], t.s * 0.8f + 0.2f, 1e-6f) << t.brightness;
    EXPECT_EQ(rgba[3], 1.0f);
  }
  // A light row gets its tint from the light's colour and brightness; flags map to the row.
  auto* light = static_cast<orvo::LightSceneObject*>(add(new orvo::LightSceneObject(editor->scene.get()), "L"));
  light->getLight()->brightness = 1.0f;
  light->getLight()->color[0] = 0.0f;
  light->flags |= orvo::SOF_HIDDEN | orvo::SOF_LOCKED | orvo::SOF_FIXED_PARENT | orvo::SOF_NOT_DRAGGABLE;
  orvo::Outline::Item row;
  window->getOutline()->fillRow(light, row);
  float colour[3];
  light->getLight()->getColor(colour);
  float expected[4];
  orvo::SceneOutlineControl::lightTint(1.0f, colour, expected);
  EXPECT_FLOAT_EQ(row.iconColor[0], expected[0]);
  EXPECT_FLOAT_EQ(row.iconColor[1], expected[1]);
  EXPECT_STREQ(row.label, "L");
  EXPECT_FALSE(row.visible);
  EXPECT_TRUE(row.locked && row.keepParent && row.fixed);
  EXPECT_FALSE(row.selected);
}

TEST_F(SceneWindowTest, RowAndPanelMenus) {
  resize(410.0f);
  orvo::SceneObject* camera = editor->scene->findObjectByName("Main Camera");
  ASSERT_NE(camera, nullptr);
  orvo::SceneObject* a = group("A");
  orvo::SceneObject* b = group("B");
  orvo::SceneOutlineControl* tree = window->getOutline();
  orvo::Input input;
  // Right-clicking a selected row keeps a multiple selection.
  tree->selectObject(a, false, false);
  tree->selectObject(b, true, false);
  float x = 0.0f, y = 0.0f;
  ASSERT_TRUE(pointOf(a, x, y));
  std::unique_ptr<orvo::ContextMenu> menu(tree->getContextMenu(x, y, input));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"A", "B"}));
  // Right-clicking an unselected row selects it alone; on the built-in camera "Delete" is
  // disabled, and an empty clipboard gives a disabled "Paste Object".
  ASSERT_TRUE(pointOf(camera, x, y));
  menu.reset(tree->getContextMenu(x, y, input));
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Main Camera"}));
  EXPECT_EQ(rows(*menu), (std::vector<std::string>{"!Delete", "Duplicate", "Group", "Copy", "Copy Object Settings",
                                                   "!Paste Object", "!Paste Object Settings", "Export Object(s)",
                                                   "Save Object(s) to Library"}));
  // The panel menu, away from every row.
  const orvo::GUIQuad box = window->getTreeBox()->getQuad();
  menu.reset(tree->getContextMenu(box.right() - 1.0f, box.bottom() + 1.0f, input));
  EXPECT_EQ(rows(*menu), (std::vector<std::string>{"!Paste Object", "Import Model", "", "Add Camera", "Add Turntable", "",
                                                   ">Add Light", "Add Sky", "Add Fog", "", "Add Backdrop",
                                                   "Add Shadow Catcher", "", "Add Bake Project", "Add Texture Project"}));
  // "Add Light > Omni" adds "Light 1" of type 2, selected alone.
  orvo::Menu* lights = menu->item(6)->submenu.get();
  EXPECT_EQ(rows(*lights), (std::vector<std::string>{"Directional", "Spot", "Omni"}));
  lights->item(2)->callback(nullptr);
  auto* light = dynamic_cast<orvo::LightSceneObject*>(editor->scene->findObjectByName("Light 1"));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->getLight()->type, 2);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Light 1"}));
  EXPECT_EQ(window->getProperties()->placeholder(), nullptr);
}

TEST_F(SceneWindowTest, MaterialDropTargets) {
  orvo::SceneObject* empty = group("Empty");
  auto* light = add(new orvo::LightSceneObject(editor->scene.get()), "L");
  orvo::SceneObject* root = editor->scene->getRoot();
  SmartReference<orvo::DragPayloadMaterial> material(new orvo::DragPayloadMaterial());
  SmartReference<orvo::DragPayloadLibrary> libraryMaterial(new orvo::DragPayloadLibrary());
  libraryMaterial->assetKind = 2;
  SmartReference<orvo::DragPayloadLibrary> librarySky(new orvo::DragPayloadLibrary());
  librarySky->assetKind = 3;
  const struct {
    orvo::DragPayload* payload;
    orvo::SceneObject* target;
    bool accepted;
  } cases[] = {
      {material.get(), light, false},        {material.get(), empty, true},
      {libraryMaterial.get(), empty, true},  {librarySky.get(), empty, false},
      {material.get(), root, true},          {material.get(), nullptr, false},
      {nullptr, empty, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orvo::SceneOutlineControl::canDropOn(c.payload, c.target), c.accepted)
        << (c.target ? c.target->name : "none");
}

TEST_F(SceneWindowTest, DroppedLibrarySkiesBecomeSkyObjects) {
  SmartReference<orvo::DragPayloadLibraryMulti> skies(new orvo::DragPayloadLibraryMulti());
  for (const char* name : {"a", "b", "m", "c"}) {
    orvo::DragPayloadLibraryMulti::Entry entry;
    entry.path = std::string("/nonexistent/") + name + ".qxsky";
    entry.name = name;
    entry.assetKind = name[0] == 'm' ? 2 : 3;  // a material among them is ignored
    skies->entries.push_back(entry);
  }
  EXPECT_TRUE(window->getOutline()->drop(-100.0f, -100.0f, SmartReference<orvo::DragPayload>(skies.get())));
  orvo::SceneObject* last = editor->scene->findObjectByName("Sky 3");
  ASSERT_NE(last, nullptr);
  EXPECT_NE(editor->scene->findObjectByName("Sky 1"), nullptr);
  EXPECT_EQ(editor->scene->findObjectByName("Sky 4"), nullptr);
  EXPECT_EQ(static_cast<orvo::SceneObject*>(editor->scene->currentSky), last);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Sky 3"}));
  EXPECT_EQ(orvo::takePendingActionName(), "Add Sky");
}

class HistoryWindowTest : public SceneWindowTest {
 protected:
  void SetUp() override {
    SceneWindowTest::SetUp();
    editor->registerWindow("scene", SmartReference<orvo::Window>(window.get()));
    editor->createHistories();
    editor->resetHistory();
    history = new orvo::HistoryWindow(*editor);
  }
  void TearDown() override {
    history = nullptr;
    orvo::WindowRegistry::clearWindows();
    SceneWindowTest::TearDown();
  }
  void edit(orvo::SceneObject* p_object, const char* p_step) {
    orvo::setPendingActionName(p_step);
    p_object->name += "'";
    ++editor->scene->generation;
    editor->commitHistory(true, false);
    orvo::takePendingActionName();
  }
  // Labels with "*" for the selected row and "~" for dimmed ones.
  std::vector<std::string> listed() {
    history->refresh();
    std::vector<std::string> out;
    orvo::Outline::Item root, row;
    history->rows->getRoot(root);
    for (unsigned i = 0; history->rows->getChild(root, i, row); ++i)
      out.push_back(std::string(row.label) + (row.selected ? "*" : "") + (row.dimmed ? "~" : ""));
    return out;
  }
  orvo::Outline::Item rowItem(unsigned p_index) {
    orvo::Outline::Item root, row;
    history->rows->getRoot(root);
    history->rows->getChild(root, p_index, row);
    return row;
  }

  SmartReference<orvo::HistoryWindow> history;
};

// The shown page's button is tinted white and the other grey, also once a change of the rows
// has laid the window out again (the list asks for it when its row count changes).
TEST_F(HistoryWindowTest, PageButtonsKeepTheirTintsWhenTheRowsChange) {
  auto tints = [&] {
    return std::vector<float>{history->sceneButton->getQuad().v[0][4], history->cameraButton->getQuad().v[0][4]};
  };
  history->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 260.0f, 320.0f));
  EXPECT_EQ(tints(), (std::vector<float>{1.0f, 0.4f})) << "the scene page at the start";
  orvo::SceneObject* a = group("A");
  for (const char* step : {"First", "Second"}) {
    edit(a, step);
    orvo::Control::animateTree(history.get());
    EXPECT_EQ(tints(), (std::vector<float>{1.0f, 0.4f})) << "after " << step;
  }
  history->showCameraPage();
  orvo::Control::animateTree(history.get());
  EXPECT_EQ(tints(), (std::vector<float>{0.4f, 1.0f})) << "the camera page";
}

TEST_F(HistoryWindowTest, ListsStepsJumpsAndRestoresTheCutBranch) {
  orvo::SceneObject* a = group("A");
  orvo::SceneObject* c = group("C");
  EXPECT_EQ(listed(), (std::vector<std::string>{"Initial State*"}));
  // The selection survives undo by uid, in its old order.
  window->getOutline()->selectObject(c, false, false);
  window->getOutline()->selectObject(a, true, false);
  edit(a, "First");
  edit(a, "Second");
  ASSERT_TRUE(editor->stepHistory(-1));
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"C", "A'"}));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Initial State", "First*", "Second~"}));
  EXPECT_FALSE(history->restoreButton->isEnabled());
  // A row that a refresh took away does nothing when chosen late.
  const orvo::Outline::Item late = rowItem(2);
  // Clicking the dimmed row redoes; clicking the selected one does nothing.
  history->rows->select(rowItem(2), false, true);
  EXPECT_EQ(listed(), (std::vector<std::string>{"Initial State", "First", "Second*"}));
  EXPECT_EQ(editor->scene->findObjectByName("A''") != nullptr, true);
  history->rows->select(rowItem(2), false, true);
  EXPECT_EQ(editor->history->currentIndex(), 2);
  // Undo then a new edit cuts "Second" off; restoring brings it back.
  ASSERT_TRUE(editor->stepHistory(-1));
  // Stepping reads the scene anew: the objects are new ones.
  c = editor->scene->findObjectByName("C");
  ASSERT_NE(c, nullptr);
  edit(c, "Third");
  EXPECT_EQ(listed(), (std::vector<std::string>{"Initial State", "First", "Third*"}));
  EXPECT_TRUE(history->restoreButton->isEnabled());
  history->restoreUndoState();
  const std::vector<std::string> restored = listed();
  ASSERT_FALSE(restored.empty());
  EXPECT_NE(std::find_if(restored.begin(), restored.end(),
                         [](const std::string& p_row) { return p_row.rfind("Second", 0) == 0; }),
            restored.end());
  // A stale row past a shorter list is ignored.
  editor->resetHistory();
  listed();
  const int32_t before = editor->history->currentIndex();
  history->rows->select(late, false, true);
  EXPECT_EQ(editor->history->currentIndex(), before);
}

// The row menu's paste goes under the clicked object's parent, before it, also when the menu
// was left open across an undo, which reads every object anew: before the clicked row's object
// as read back, where it went to the root's end. Once a delete took the clicked object out of
// the scene there is nothing to go before: the paste goes to the root's end, in the scene.
TEST_F(HistoryWindowTest, ARowMenuLeftOpenPastesBeforeTheClickedRowsObject) {
  orvo::SceneObject* outer = group("Outer");
  orvo::SceneObject* b = add(new orvo::FogSceneObject(editor->scene.get()), "B", outer);
  auto distance = [](orvo::SceneObject* p_fog) -> float& {
    return static_cast<orvo::FogSceneObject*>(p_fog)->getFog()->distance;
  };
  distance(b) = 10.0f;
  add(new orvo::GroupSceneObject(editor->scene.get()), "C", outer);
  orvo::SceneObject* source = group("Source");
  orvo::setPendingActionName("Build");
  ++editor->scene->generation;
  editor->commitHistory(true, false);
  orvo::takePendingActionName();
  window->getOutline()->selectObject(source, false, false);
  editor->copySelectedObjects();
  distance(b) = 99.0f;
  edit(source, "Rename");
  orvo::SceneOutlineControl* tree = window->getOutline();
  const orvo::Input input;
  auto rowMenu = [&](orvo::SceneObject* p_object) {
    float x = 0.0f, y = 0.0f;
    EXPECT_TRUE(pointOf(p_object, x, y)) << p_object->name;
    std::unique_ptr<orvo::ContextMenu> menu(tree->getContextMenu(x, y, input));
    EXPECT_TRUE(menu && menu->item(5)->label == "Paste Object" && menu->isRowEnabled(5));
    return menu;
  };
  auto paste = [&](orvo::ContextMenu& r_menu) {
    r_menu.item(5)->callback(nullptr);
    orvo::takePendingActionName();
  };

  // Across an undo: before B's counterpart in the group read back.
  std::unique_ptr<orvo::ContextMenu> menu = rowMenu(b);
  ASSERT_TRUE(editor->stepHistory(-1));
  paste(*menu);
  outer = editor->scene->findObjectByName("Outer");
  ASSERT_NE(outer, nullptr);
  std::vector<std::string> names;
  for (const auto& child : outer->getChildren()) names.push_back(child->name);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[1], "B");
  EXPECT_EQ(names[2], "C");
  EXPECT_EQ(names[0].rfind("Source", 0), 0u) << names[0];
  // Its settings copied are those read back, not those before the undo.
  orvo::SceneObject* fog = outer->getChild(1).get();
  menu->item(4)->callback(nullptr);
  distance(fog) = 3.0f;
  tree->selectObject(fog, false, false);
  EXPECT_EQ(editor->pasteObjectProperties(), 1u);
  EXPECT_EQ(distance(fog), 10.0f);

  // Across a delete of B with its group: at the root's end.
  tree->selectObject(outer->getChild(0).get(), false, false);
  editor->copySelectedObjects();
  menu = rowMenu(fog);
  tree->selectObject(outer, false, false);
  tree->deleteSelection();
  orvo::SceneObject* root = editor->scene->getRoot();
  const size_t rootCount = root->getChildCount();
  paste(*menu);
  ASSERT_EQ(root->getChildCount(), rootCount + 1);
  EXPECT_EQ(root->getChild(uint32_t(rootCount))->name.rfind("Source", 0), 0u);
}

}  // namespace
