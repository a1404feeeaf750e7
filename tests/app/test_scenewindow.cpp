// The scene window on the headless desktop: how a change of height is shared between tree and
// object panel, the delete keys, the object panel following the selection, the selection kept
// across a revert, and the tree's rows (icons, light tint, flags).
#include <gtest/gtest.h>

#include <cmath>

#include "app/editor.h"
#include "app/propertieswindow.h"
#include "app/sceneoutlinecontrol.h"
#include "app/scenewindow.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/lockablecontrol.h"
#include "gui/desktop.h"
#include "gui/scrollbox.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "render/light.h"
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
  // The next press deletes again (through the per-frame handler alone here).
  orvo::discardEvents();
  orvo::Input released;
  window->processKeyboard(released);
  window->processKeyboard(input);
  EXPECT_EQ(orvo::queuedEventCount(), 1u);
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

}  // namespace
