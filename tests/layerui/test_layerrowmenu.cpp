// The layer row's context menu built headless over a small project: which entries are shown,
// greyed and checked for the selection and the place of the click, the selection a right
// click makes, and the actions that are more than one call of the layer model (conversion,
// merge without a device, colour tags, pass-through, adding into a mask stack).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "gui/contextmenu.h"
#include "gui/input.h"
#include "gui/menu.h"
#include "layers/constanteffectstandin.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerclipboard.h"
#include "layers/layerproject.h"
#include "layers/smartasset.h"
#include "core/filesystem.h"
#include "core/knownfolders.h"
#include "layers/paintlayercontent.h"
#include "layerui/layerrowmenu.h"
#include "layerui/newlayerwindow.h"
#include "layerui/rowdropzone.h"

using namespace orvo;

namespace {

class RowMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    project = SmartReference<LayerProject>(new LayerProject());
    for (int c : {1, 2, 5}) project->enableChannel(c);
    project->finalizeChannelList();
    project->cancelUpdates();
    takePendingActionName();
  }
  void TearDown() override {
    menu = nullptr;
    setCurrentProject(nullptr);
    window = nullptr;
    project = nullptr;
  }
  Layer* add(Layer& r_parent, const char* p_name, const char* p_tag, bool p_mask = false) {
    SmartReference<Layer> layer(new Layer());
    layer->name = p_name;
    if (p_tag) layer->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag(p_tag))));
    layer->groupExpanded = !p_tag;
    std::vector<SmartReference<Layer>>& list = p_mask ? r_parent.masks : r_parent.children;
    const Layer* after = list.empty() ? nullptr : list.back().get();
    if (p_mask) {
      if (!r_parent.maskBaseEffect)
        r_parent.setMaskBaseEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("FILL"))));
      r_parent.insertMask(layer, after);
    } else {
      r_parent.insertChild(layer, after);
    }
    return layer.get();
  }
  void open() {
    window = SmartReference<NewLayerWindow>(new NewLayerWindow());
    window->setQuad(GUIQuad::rect(0, 0, 306, 400));
    setCurrentProject(project.get());
    window->update();
  }
  void select(std::initializer_list<Layer*> p_layers) {
    project->clearSelection();
    for (Layer* layer : p_layers) project->selectLayer(layer);
    project->sortSelection();
  }
  // Right click on the row of the layer: "name" over the name, "mask" over the mask thumbnail,
  // "preview" over the content thumbnail.
  Menu& rightClick(Layer* p_layer, const std::string& p_where = "name") {
    window->refresh();
    RowItem* row = window->rowForLayer(p_layer);
    GUIQuad spot = GUIQuad::rect(150, 10, 150, 10);
    if (p_where == "preview") spot = rowContentThumbnail(*row);
    if (p_where == "mask") {
      EXPECT_TRUE(rowMaskThumbnail(*row, spot));
    }
    float x = 0.5f * (spot.left() + spot.right()), y = 0.5f * (spot.bottom() + spot.top());
    Control::toRoot(row, x, y);
    menu = SmartReference<ContextMenu>(layerRowContextMenu(*row, x, y, Input()));
    EXPECT_TRUE(menu);
    return *menu;
  }
  static int indexOf(Menu& r_menu, const std::string& p_label) {
    for (size_t i = 0; i < r_menu.itemCount(); ++i)
      if (r_menu.item(int(i))->label == p_label) return int(i);
    return -1;
  }
  static bool shown(Menu& r_menu, const std::string& p_label) { return indexOf(r_menu, p_label) >= 0; }
  static bool enabled(Menu& r_menu, const std::string& p_label) {
    const int i = indexOf(r_menu, p_label);
    EXPECT_GE(i, 0) << p_label;
    return i >= 0 && r_menu.isRowEnabled(i);
  }
  static Menu& submenu(Menu& r_menu, const std::string& p_label) {
    const int i = indexOf(r_menu, p_label);
    EXPECT_GE(i, 0) << p_label;
    return *r_menu.item(i)->submenu;
  }
  static void choose(Menu& r_menu, const std::string& p_label) {
    const int i = indexOf(r_menu, p_label);
    ASSERT_GE(i, 0) << p_label;
    r_menu.item(i)->callback(nullptr);
  }
  SmartReference<LayerProject> project;
  SmartReference<NewLayerWindow> window;
  SmartReference<ContextMenu> menu;
};

TEST_F(RowMenu, RightClickSelectsAnUnselectedRowAloneAndKeepsAMultiSelection) {
  Layer* a = add(*project->root, "A", "FILL");
  Layer* b = add(*project->root, "B", "FILL");
  open();
  select({a});
  rightClick(b);
  ASSERT_EQ(project->selection.size(), 1u);
  EXPECT_EQ(project->selection[0].get(), b);
  select({a, b});
  Menu& m = rightClick(a);
  EXPECT_EQ(project->selection.size(), 2u);
  EXPECT_TRUE(shown(m, "Copy Layers"));
  EXPECT_FALSE(shown(m, "Clear Contents"));  // one-layer entries need a single selection
  // A multi-selection's colour list has no check mark.
  Menu& colors = submenu(m, "Color");
  for (size_t i = 0; i < colors.itemCount(); ++i) EXPECT_FALSE(colors.isRowChecked(int(i)));
}

TEST_F(RowMenu, EntryConditionsBySelectionAndPlace) {
  Layer* group = add(*project->root, "G", nullptr);
  Layer* member = add(*group, "M", "FILL");
  Layer* paint = add(*project->root, "P", "PINT");
  Layer* masked = add(*project->root, "Masked", "FILL");
  add(*masked, "Mask1", "FILL", true);
  Layer* bare = add(*project->root, "Bare", "FILL");
  bare->setMaskBaseEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("FILL"))));
  open();

  struct Case {
    std::vector<Layer*> selection;
    Layer* clicked;
    const char* where;
    const char* label;
    int expect;  // 1 enabled, 0 greyed, -1 not shown
  };
  const Case cases[] = {
      {{member}, member, "name", "Ungroup", 0},
      {{member, paint}, paint, "name", "Ungroup", 0},
      {{group}, group, "name", "Ungroup", 1},
      {{masked}, masked, "mask", "Copy Mask Stack", 1},
      {{masked}, masked, "mask", "Copy Layer", -1},
      {{bare}, bare, "mask", "Copy Mask Stack", 0},
      {{group}, group, "name", "Copy Group", 1},
      {{group}, group, "name", "Copy Layer Settings", 0},
      {{paint}, paint, "name", "Clear Contents", 1},
      {{paint}, paint, "name", "Reset Tool Settings", 1},
      {{member}, member, "name", "Clear Contents", -1},
      {{masked}, masked, "name", "Delete Mask", 1},
      {{masked}, masked, "name", "Add Mask", -1},
      {{member}, member, "name", "Add Mask", 1},
      {{group}, group, "name", "Make Pass-Through Blend", 1},
      {{member}, member, "name", "Make Pass-Through Blend", -1},
      {{member, paint}, paint, "name", "Merge Selected", 0},  // not under one parent
      {{masked, paint}, paint, "name", "Merge Selected", 1},
      {{member}, member, "name", "Save As Smart Material...", 1},  // a procedural layer qualifies
      {{paint}, paint, "name", "Export Smart Material...", 0},     // painted strokes never do
      {{member}, member, "name", "Save As Smart Mask...", 0},      // no masks to take
  };
  for (const Case& c : cases) {
    project->clearSelection();
    for (Layer* layer : c.selection) project->selectLayer(layer);
    Menu& m = rightClick(c.clicked, c.where);
    const std::string what = std::string(c.label) + " on " + c.clicked->name + "@" + c.where;
    if (c.expect < 0) {
      EXPECT_FALSE(shown(m, c.label)) << what;
    } else {
      ASSERT_TRUE(shown(m, c.label)) << what;
      EXPECT_EQ(enabled(m, c.label), c.expect == 1) << what;
    }
  }
  // Convert: greyed for the layer's own type alone, open for two layers.
  select({member});
  EXPECT_FALSE(enabled(submenu(rightClick(member), "Convert Layer"), "Fill Layer"));
  EXPECT_TRUE(enabled(submenu(*menu, "Convert Layer"), "Paint Layer"));
  select({member, bare});
  EXPECT_TRUE(enabled(submenu(rightClick(member), "Convert Layer"), "Fill Layer"));
  // The single layer's colour carries the check mark.
  member->colorTag = 3;
  select({member});
  Menu& colors = submenu(rightClick(member), "Color");
  EXPECT_TRUE(colors.isRowChecked(indexOf(colors, "Yellow")));
  EXPECT_FALSE(colors.isRowChecked(indexOf(colors, "Gray")));
}

TEST_F(RowMenu, PasteEntriesFollowTheClipboardPayloads) {
  Layer* group = add(*project->root, "G", nullptr);
  Layer* fill = add(*group, "F", "FILL");
  Layer* paint = add(*project->root, "P", "PINT");
  open();
  select({group});
  ASSERT_TRUE(copyLayers(*project, group));
  EXPECT_EQ(enabled(rightClick(paint), "Paste Group"), true);
  select({fill, paint});
  ASSERT_TRUE(copyLayers(*project, fill));
  EXPECT_TRUE(shown(rightClick(paint), "Paste Layers"));
  ASSERT_TRUE(copyLayerSettings(fill));
  select({paint});
  EXPECT_FALSE(enabled(rightClick(paint), "Paste Layer Settings"));
  select({fill});
  EXPECT_TRUE(enabled(rightClick(fill), "Paste Layer Settings"));
}

TEST_F(RowMenu, ActionsConvertColourPassThroughAndMaskAdds) {
  Layer* group = add(*project->root, "G", nullptr);
  Layer* member = add(*group, "M", "FILL");
  Layer* other = add(*project->root, "O", "FILL");
  open();
  // Pass-through, then greyed once every channel is pass-through.
  select({group});
  choose(rightClick(group), "Make Pass-Through Blend");
  EXPECT_EQ(group->blendMode[0], 14);
  EXPECT_EQ(group->blendMode[23], 14);
  EXPECT_EQ(takePendingActionName(), "Set Layer Blend Mode");
  EXPECT_FALSE(enabled(rightClick(group), "Make Pass-Through Blend"));
  // Colour tags go down the whole subtree.
  choose(submenu(rightClick(group), "Color"), "Blue");
  EXPECT_EQ(member->colorTag, 6);
  EXPECT_EQ(takePendingActionName(), "Set Layer Color");
  // An open group converted to a paint layer lists its members as content children.
  choose(submenu(rightClick(group), "Convert Layer"), "Paint Layer");
  EXPECT_EQ(group->contentTypeTag(), effectTag("PINT"));
  EXPECT_FALSE(group->groupExpanded);
  EXPECT_TRUE(group->masksExpanded);
  EXPECT_EQ(group->blendMode[1], 1);
  EXPECT_EQ(group->blendMode[2], 0);
  ASSERT_EQ(group->children.size(), 1u);
  EXPECT_EQ(group->children[0].get(), member);
  EXPECT_EQ(takePendingActionName(), "Convert Layer");
  // And back to a group, open as it was expanded.
  choose(submenu(rightClick(group), "Convert Layer"), "Group");
  EXPECT_TRUE(group->isGroup());
  EXPECT_TRUE(group->groupExpanded);
  // Add Layer > Fill Layer over the mask thumbnail goes into the mask stack.
  other->setMaskBaseEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("FILL"))));
  select({other});
  choose(submenu(rightClick(other, "mask"), "Add Layer"), "Fill Layer");
  ASSERT_EQ(other->masks.size(), 1u);
  EXPECT_EQ(other->masks[0]->contentTypeTag(), effectTag("FILL"));
  EXPECT_TRUE(other->children.empty());
}

// Converting a selection of mixed types converts only the layers of another type: a layer that
// is already of the chosen type keeps its content effect (its paint, its fill settings).
TEST_F(RowMenu, ConvertLeavesLayersOfTheChosenTypeAlone) {
  Layer* fill = add(*project->root, "F", "FILL");
  Layer* paint = add(*project->root, "P", "PINT");
  Layer* group = add(*project->root, "G", nullptr);
  open();
  const Effect* painted = paint->contentEffect.get();
  select({fill, paint, group});
  choose(submenu(rightClick(paint), "Convert Layer"), "Paint Layer");
  EXPECT_EQ(paint->contentEffect.get(), painted);
  EXPECT_EQ(fill->contentTypeTag(), effectTag("PINT"));
  EXPECT_EQ(group->contentTypeTag(), effectTag("PINT"));
  EXPECT_EQ(takePendingActionName(), "Convert Layer");
  // Two layers of the type: the entry is offered and changes neither, naming no undo step.
  select({fill, paint});
  const Effect* converted = fill->contentEffect.get();
  choose(submenu(rightClick(fill), "Convert Layer"), "Paint Layer");
  EXPECT_EQ(fill->contentEffect.get(), converted);
  EXPECT_EQ(paint->contentEffect.get(), painted);
  EXPECT_EQ(takePendingActionName(), "");
}

TEST_F(RowMenu, MergeWithoutADeviceLeavesTheTreeAlone) {
  Layer* a = add(*project->root, "A", "FILL");
  Layer* b = add(*project->root, "B", "FILL");
  open();
  select({a, b});
  const uint64_t before = layerTreeHash(project->root.get());
  choose(rightClick(a), "Merge Selected");
  EXPECT_EQ(layerTreeHash(project->root.get()), before);
  EXPECT_EQ(project->root->children.size(), 2u);
}

TEST_F(RowMenu, ResetToolSettingsNamesItsStep) {
  Layer* paint = add(*project->root, "P", "PINT");
  open();
  select({paint});
  int reloads = 0;
  layerRowMenuHooks().reloadBrushEditor = [&]() { ++reloads; };
  choose(rightClick(paint), "Reset Tool Settings");
  layerRowMenuHooks().reloadBrushEditor = nullptr;
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(takePendingActionName(), "Reset Layer Tool Settings");
}

// Without the asset library the menu's save writes the package into a numbered folder of the
// user's data folder and says where; a painted child is left out of it.
TEST_F(RowMenu, SaveAsSmartMaterialWritesANumberedPackageFolder) {
  char pattern[] = "/tmp/kv_smartmenu_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  const char* previous = std::getenv("XDG_DATA_HOME");
  const std::string saved = previous ? previous : "";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  Layer* group = add(*project->root, "G", nullptr);
  add(*group, "F", "FILL");
  add(*group, "P", "PINT");
  open();
  const std::string library = userDataFolder() + "/Library/Smart Materials/";
  ASSERT_EQ(library.rfind(home, 0), 0u) << library;
  for (const char* folder : {"Smart Material", "Smart Material 2"}) {
    select({group});
    choose(rightClick(group), "Save As Smart Material...");
    const std::string file = library + folder + "/Smart Material.smartmat";
    EXPECT_GT(getFileSize(file.c_str()), 0u) << file;
  }
  SmartReference<Layer> back = openSmartMaterial(library + "Smart Material/Smart Material.smartmat");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->children.size(), 1u);
  EXPECT_EQ(back->children[0]->name, "F");
  if (previous)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(home);
}

}  // namespace
