// The Layers window built headless: selector and main states, the bottom-up list with nesting,
// chins and widths, row selection with Shift and Ctrl, the blend list, opacity writes and the
// channel list, and the selector entries' press/drag/release rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/discloseable.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/dragstate.h"
#include "gui/previewbutton.h"
#include "gui/windowregistry.h"
#include "image/srgb.h"
#include "layers/draggedlayers.h"
#include "gui/input.h"
#include "gui/menu.h"
#include "effects/effectfill.h"
#include "layers/constanteffectstandin.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerclipboard.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layerui/chin.h"
#include "layerui/grouppreviewbutton.h"
#include "layerui/layereffectwindow.h"
#include "layerui/minilayerprojectselector.h"
#include "layerui/newlayerwindow.h"
#include "layerui/pslistentry.h"
#include "layerui/qevdropbutton.h"
#include "layerui/rowdropzone.h"
#include "paint/layerpaintertarget.h"
#include "scene/scene.h"
#include "scene/transformsceneobject.h"

using namespace orvo;

namespace {

SmartReference<Layer> addTo(Layer& r_parent, const char* p_name, bool p_group = false) {
  SmartReference<Layer> layer(new Layer());
  layer->name = p_name;
  if (!p_group) layer->setContentEffect(SmartReference<Effect>(new EffectFill()));
  layer->groupExpanded = p_group;
  r_parent.insertChild(layer, r_parent.children.empty() ? nullptr : r_parent.children.back().get());
  return layer;
}

std::vector<std::string> rowNamesTopFirst(const NewLayerWindow& p_window) {
  std::vector<std::string> names;
  for (size_t i = p_window.rows.size(); i-- > 0;) names.push_back(p_window.rows[i]->layer->name);
  return names;
}

class LayersWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    project = SmartReference<LayerProject>(new LayerProject());
    for (int c : {2, 5, 1}) project->enableChannel(c);
    project->finalizeChannelList();
    project->cancelUpdates();
  }
  void TearDown() override {
    setCurrentProject(nullptr);
    window = nullptr;
    project = nullptr;
  }
  NewLayerWindow& open() {
    window = SmartReference<NewLayerWindow>(new NewLayerWindow());
    GUIQuad quad;
    quad.setRect(0, 0, 306, 250);
    window->setQuad(quad);
    setCurrentProject(project.get());
    window->update();
    return *window;
  }
  void click(RowItem* p_row, bool p_shift, bool p_ctrl) {
    window->shiftHeld = p_shift;
    window->ctrlHeld = p_ctrl;
    p_row->select(false);
    p_row->select(true);
  }
  std::vector<std::string> selectedNames() {
    std::vector<std::string> names;
    for (const SmartReference<Layer>& layer : project->selection) names.push_back(layer->name);
    std::sort(names.begin(), names.end());
    return names;
  }
  SmartReference<LayerProject> project;
  SmartReference<NewLayerWindow> window;
};

TEST_F(LayersWindow, SelectorWithoutProjectThenMainOnceOneIsCurrent) {
  NewLayerWindow bare;
  bare.update();
  EXPECT_FALSE(bare.inMainState());
  ASSERT_EQ(bare.itemCount(), 1u);
  EXPECT_EQ(bare.items[0]->typeCode(), MiniLayerProjectSelector::kTypeCode);
  setCurrentProject(project.get());
  bare.update();
  EXPECT_TRUE(bare.inMainState());
  EXPECT_EQ(bare.shownProject(), project.get());
}

// Bottom-up rows: the root's first child lowest, an open group above its members (first member
// lowest), one chin per group closing on a row, innermost first, and 5 units less width per
// enclosing group.
TEST_F(LayersWindow, RowsBottomUpWithDepthChinsAndWidths) {
  Layer& root = *project->root;
  addTo(root, "A");
  SmartReference<Layer> g = addTo(root, "G", true);
  SmartReference<Layer> h = addTo(*g, "H", true);
  SmartReference<Layer> j = addTo(*h, "J", true);
  addTo(*j, "D");
  addTo(*g, "C2");
  SmartReference<Layer> closed = addTo(root, "Closed", true);
  closed->groupExpanded = false;
  addTo(*closed, "Hidden");
  addTo(root, "Empty", true);
  NewLayerWindow& w = open();

  EXPECT_EQ(rowNamesTopFirst(w), (std::vector<std::string>{"Empty", "Closed", "G", "C2", "H", "J", "D", "A"}));
  RowItem* d = w.layersRowMap[j->children[0].get()].get();
  ASSERT_EQ(d->chins.size(), 3u);
  EXPECT_EQ(d->chins[0]->groupRow->layer, j.get());
  EXPECT_EQ(d->chins[2]->groupRow->layer, g.get());
  EXPECT_EQ(d->depth, w.rows[0]->depth + 3);
  const float topWidth = w.rows.back()->getQuad().width();
  EXPECT_FLOAT_EQ(topWidth, 306 - 19);
  EXPECT_FLOAT_EQ(d->getQuad().width(), topWidth - 15);
  EXPECT_TRUE(w.layersRowMap[root.children[3].get()]->chins.empty());  // an empty open group
  // The chins sit below D, as wide as their group rows.
  EXPECT_FLOAT_EQ(d->chins[2]->getQuad().width(), w.layersRowMap[g.get()]->getQuad().width());
  EXPECT_LT(d->chins[0]->getQuad().top(), d->getQuad().bottom() + 0.01f);
  EXPECT_EQ(d->chins[0]->parentControl(), w.layerPane.get());
}

TEST_F(LayersWindow, MaskStackListedAboveItsLayerTwoLevelsDeeper) {
  SmartReference<Layer> paint = addTo(*project->root, "Paint");
  SmartReference<Layer> mask = addTo(*project->root, "Mask1");
  project->root->removeChild(mask.get());
  paint->insertMask(mask, nullptr);
  paint->maskMode = paint->masksExpanded = true;
  NewLayerWindow& w = open();
  EXPECT_EQ(rowNamesTopFirst(w), (std::vector<std::string>{"Mask1", "Paint"}));
  EXPECT_EQ(w.layersRowMap[mask.get()]->depth, w.layersRowMap[paint.get()]->depth + 2);
  EXPECT_FLOAT_EQ(w.layersRowMap[mask.get()]->getQuad().width(), w.layersRowMap[paint.get()]->getQuad().width());
}

// Rows are rebuilt only when the tree changes; a project switch makes every row anew.
TEST_F(LayersWindow, RefreshRebuildsOnlyOnTreeChangeAndSwitch) {
  addTo(*project->root, "A");
  NewLayerWindow& w = open();
  const int64_t first = w.rowRebuilds;
  w.update();
  w.update();
  EXPECT_EQ(w.rowRebuilds, first);
  addTo(*project->root, "B");
  w.update();
  EXPECT_EQ(w.rowRebuilds, first + 1);
  SmartReference<LayerProject> other(new LayerProject());
  other->cancelUpdates();
  setCurrentProject(other.get());
  w.update();
  setCurrentProject(project.get());
  w.update();
  EXPECT_EQ(w.rowRebuilds, first + 1 + 2);  // both rows made anew after the switch
  setCurrentProject(nullptr);
}

// Keys pressed this pass, with the modifiers held.
Input keysPressed(std::initializer_list<int32_t> p_keys) {
  Input input;
  for (int32_t key : p_keys) input.key(key).down = input.key(key).pressed = 1;
  return input;
}

// Ctrl+D duplicates and Ctrl+G groups with exactly Ctrl held; Delete is taken even without a
// project.
TEST_F(LayersWindow, ShortcutsNeedExactModifiers) {
  SmartReference<Layer> a = addTo(*project->root, "A");
  NewLayerWindow& w = open();
  project->selectLayer(a.get());
  const int32_t d = Input::KEY_A + ('D' - 'A'), g = Input::KEY_A + ('G' - 'A');
  EXPECT_FALSE(w.onKeyDown(keysPressed({Input::KEY_CTRL, Input::KEY_SHIFT, d})));
  EXPECT_FALSE(w.onKeyDown(keysPressed({Input::KEY_CTRL, Input::KEY_ALT, g})));
  EXPECT_EQ(project->root->children.size(), 1u);
  EXPECT_TRUE(w.onKeyDown(keysPressed({Input::KEY_CTRL, d})));
  EXPECT_EQ(project->root->children.size(), 2u);
  setCurrentProject(nullptr);
  w.update();
  EXPECT_TRUE(w.onKeyDown(keysPressed({Input::KEY_DELETE})));
  EXPECT_FALSE(w.onKeyDown(keysPressed({Input::KEY_CTRL, d})));
  EXPECT_EQ(w.getContextMenu(0, 0, Input()), nullptr);
}

TEST_F(LayersWindow, ContextMenuOffersPasteAndAdds) {
  NewLayerWindow& w = open();
  SmartReference<ContextMenu> menu(w.getContextMenu(0, 0, Input()));
  ASSERT_TRUE(menu);
  std::vector<std::string> labels;
  for (size_t i = 0; i < menu->itemCount(); ++i) labels.push_back(menu->item(int(i))->label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Paste Layer", "Add Paint Layer", "Add Fill Layer", "Add Layer", "Add Group"}));
  auto* paste = menu->item(0);
  EXPECT_TRUE(paste->isEnabled && !paste->isEnabled(0));
}

TEST_F(LayersWindow, DroppedRowsOnGroupAndTrashButtons) {
  SmartReference<Layer> a = addTo(*project->root, "A");
  SmartReference<Layer> b = addTo(*project->root, "B");
  addTo(*project->root, "C");
  NewLayerWindow& w = open();
  project->selectLayer(a.get());
  project->selectLayer(b.get());
  SmartReference<DragPayloadLayers> payload = makeLayersPayload({a, b});
  ASSERT_NE(w.groupButton, nullptr);
  EXPECT_FALSE(w.groupButton->acceptsDrop(0, 0, SmartReference<DragPayload>(new DragPayload())));
  EXPECT_TRUE(w.groupButton->drop(0, 0, SmartReference<DragPayload>(payload.get())));
  ASSERT_EQ(project->root->children.size(), 2u);
  EXPECT_EQ(a->parent, b->parent);
  EXPECT_TRUE(a->parent->isGroup());

  project->clearSelection();
  project->selectLayer(a->parent);
  QevDropButton* trash = nullptr;
  for (const auto& [icon, button] : w.toolButtons)
    if (icon == "delete") trash = dynamic_cast<QevDropButton*>(button);
  ASSERT_NE(trash, nullptr);
  EXPECT_TRUE(trash->drop(0, 0, SmartReference<DragPayload>(payload.get())));
  ASSERT_EQ(project->root->children.size(), 1u);
  EXPECT_EQ(project->root->children[0]->name, "C");
}

TEST_F(LayersWindow, ClickShiftAndCtrlSelection) {
  for (const char* name : {"L1", "L2", "L3", "L4", "L5", "L6", "L7"}) addTo(*project->root, name);
  NewLayerWindow& w = open();
  // rows[0] is the bottom row, L1.
  click(w.rows[1].get(), false, false);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"L2"}));
  click(w.rows[5].get(), true, false);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"L2", "L3", "L4", "L5", "L6"}));
  EXPECT_EQ(project->firstSelected()->name, "L6");  // the top-most selected first
  click(w.rows[6].get(), false, true);
  EXPECT_EQ(selectedNames().size(), 6u);
  click(w.rows[3].get(), false, false);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"L4"}));
  click(w.rows[3].get(), false, true);
  EXPECT_TRUE(project->selection.empty());
}

TEST(LayersWindowBlend, OfferedModesByChannelAndKind) {
  const std::vector<std::string> ten = {"Standard", "Add", "Multiply", "Overlay", "Screen",
                                        "Lighten", "Darken", "Color Dodge", "Color Burn", "Linear Burn"};
  EXPECT_EQ(NewLayerWindow::offeredBlendModes(1, false), (std::vector<std::string>{"Normal", "Normal Detail"}));
  EXPECT_EQ(NewLayerWindow::offeredBlendModes(1, true),
            (std::vector<std::string>{"Pass-Thru", "Normal", "Normal Detail"}));
  EXPECT_EQ(NewLayerWindow::offeredBlendModes(2, false), ten);
  EXPECT_EQ(NewLayerWindow::offeredBlendModes(0, false), ten);
}

TEST_F(LayersWindow, BlendModeStoredInActiveChannelOnly) {
  SmartReference<Layer> a = addTo(*project->root, "A");
  NewLayerWindow& w = open();
  project->selectLayer(a.get());
  project->setActiveChannel(2);
  w.refresh();
  ASSERT_FALSE(w.blendItems.empty());
  EXPECT_EQ(w.blendItems.front(), "Standard");
  const int roughness = a->blendMode[5];
  w.setBlendMode("Multiply");
  EXPECT_EQ(a->blendMode[2], 5);
  EXPECT_EQ(a->blendMode[5], roughness);
  EXPECT_EQ(w.selectedBlend, "Multiply");
}

TEST_F(LayersWindow, OpacityLinkClampAndNonNumbers) {
  SmartReference<Layer> a = addTo(*project->root, "A");
  NewLayerWindow& w = open();
  project->selectLayer(a.get());
  project->setActiveChannel(2);
  a->channelOpacity[0] = 0.7f;
  w.applyOpacityText("40");
  for (int c = 1; c < kLayerChannels; ++c) EXPECT_FLOAT_EQ(a->channelOpacity[c], 0.4f) << c;
  EXPECT_FLOAT_EQ(a->channelOpacity[0], 0.7f);

  w.setOpacityLinkMode(0);
  EXPECT_EQ(w.opacityLinkMode, 0);
  w.applyOpacityText("20");
  EXPECT_FLOAT_EQ(a->channelOpacity[2], 0.2f);
  EXPECT_FLOAT_EQ(a->channelOpacity[5], 0.4f);

  const struct {
    const char* text;
    float albedo;
  } cases[] = {{"150", 1.0f}, {"-5", 0.0f}, {"nan", 0.0f}, {"inf", 0.0f}, {"abc", 0.0f}, {"30", 0.3f}};
  for (const auto& c : cases) {
    w.applyOpacityText(c.text);
    EXPECT_FLOAT_EQ(a->channelOpacity[2], c.albedo) << c.text;
  }
  a->channelOpacity[2] = 0.29f;
  w.refresh();
  EXPECT_EQ(NewLayerWindow::opacityPercent, 29);
}

TEST_F(LayersWindow, LinkToggleWithoutSelectionKeepsMode) {
  NewLayerWindow& w = open();
  w.setOpacityLinkMode(0);
  EXPECT_EQ(w.opacityLinkMode, 1);
}

TEST_F(LayersWindow, ChannelListInDisplayOrderWithoutMask) {
  EXPECT_EQ(NewLayerWindow::channelLabels(1u << 0 | 1u << 5 | 1u << 2),
            (std::vector<std::string>{"Albedo", "Roughness"}));
  NewLayerWindow& w = open();
  EXPECT_EQ(w.channelItems, (std::vector<std::string>{"Albedo", "Roughness", "Normal"}));
  EXPECT_EQ(w.selectedChannel, "Albedo");
}

TEST(LayersSelector, EntriesInSceneOrderAndPressDragRelease) {
  SmartReference<Scene> scene(new Scene(true));
  SmartReference<PainterSceneObject> p1(new PainterSceneObject(scene.get(), false));
  p1->name = "P1";
  scene->getRoot()->addChild(SmartReference<SceneObject>(p1.get()), false);
  SmartReference<SceneObject> group(new GroupSceneObject(scene.get()));
  scene->getRoot()->addChild(group, false);
  SmartReference<PainterSceneObject> p2(new PainterSceneObject(scene.get(), false));
  p2->name = "P2";
  group->addChild(SmartReference<SceneObject>(p2.get()), false);

  std::vector<SceneObject*> picked;
  LayersWindowHooks hooks;
  hooks.scene = [&]() { return scene.get(); };
  hooks.selectObject = [&](SceneObject* p_object) { picked.push_back(p_object); };
  MiniLayerProjectSelector selector(hooks);
  ASSERT_EQ(selector.getEntries().size(), 2u);
  EXPECT_STREQ(selector.getEntries()[0]->getText(), "P1");
  EXPECT_STREQ(selector.getEntries()[1]->getText(), "P2");
  EXPECT_NE(selector.addButton(), nullptr);

  PSListEntry& entry = *selector.getEntries()[1];
  entry.press();
  entry.dragInside(false);
  entry.release();
  EXPECT_TRUE(picked.empty());
  entry.press();
  entry.dragInside(false);
  entry.dragInside(true);
  entry.release();
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], p2.get());

  // An object deleted while its entry is pressed selects nothing.
  entry.press();
  group->removeChild(p2.get());
  entry.release();
  EXPECT_EQ(picked.size(), 1u);

  SmartReference<Scene> empty(new Scene(true));
  hooks.scene = [&]() { return empty.get(); };
  MiniLayerProjectSelector none(hooks);
  EXPECT_TRUE(none.getEntries().empty());
  EXPECT_NE(none.addButton(), nullptr);
}

}  // namespace

namespace {

class LayerRows : public LayersWindow {};

// Thumbnail and name placement by depth: groups below the root pull their content back by 14
// units, a group's mask stack does not, and the name follows the right-most shown thumbnail.
TEST_F(LayerRows, ThumbnailsAndNamePlacedByDepth) {
  Layer& root = *project->root;
  SmartReference<Layer> outer = addTo(root, "Outer", true);
  SmartReference<Layer> inner = addTo(*outer, "Inner", true);
  SmartReference<Layer> deep = addTo(*inner, "Deep");
  SmartReference<Layer> plain = addTo(root, "Plain");
  SmartReference<Layer> groupMask = addTo(root, "GroupMask");
  root.removeChild(groupMask.get());
  outer->insertMask(groupMask, nullptr);
  outer->masksExpanded = true;
  NewLayerWindow& w = open();

  RowItem* deepRow = w.layersRowMap[deep.get()].get();
  ASSERT_NE(deepRow, nullptr);
  EXPECT_FLOAT_EQ(deepRow->thumbnailLeft(), 27 + 28 * deepRow->depth - 28);
  RowItem* maskRow = w.layersRowMap[groupMask.get()].get();
  ASSERT_NE(maskRow, nullptr);
  EXPECT_FLOAT_EQ(maskRow->thumbnailLeft(), 27 + 28 * maskRow->depth);

  RowItem* plainRow = w.layersRowMap[plain.get()].get();
  EXPECT_TRUE(plainRow->maskButton->isHidden());
  EXPECT_FLOAT_EQ(plainRow->nameText->getQuad().left(), plainRow->thumbnailButton->getQuad().right() + 1);
  RowItem* outerRow = w.layersRowMap[outer.get()].get();
  EXPECT_FALSE(outerRow->maskButton->isHidden());
  EXPECT_FLOAT_EQ(outerRow->nameText->getQuad().left(), outerRow->maskButton->getQuad().right() + 1);
  EXPECT_FALSE(outerRow->expandBox->isHidden());  // the group's mask stack is its expanded list
  EXPECT_TRUE(plainRow->expandBox->isHidden());
}

// Rows far down a nest of groups stay usable: the indent stops taking width at the row's
// minimum, and the thumbnails stop moving right where the name would have less than its
// minimum before the expand box (rows 60 groups deep had no width, and from about ten deep
// the thumbnails ran under the expand box and out of the row). Shallow rows keep their places.
TEST_F(LayerRows, DeepRowsKeepWidthThumbnailsAndName) {
  Layer* at = project->root.get();
  std::vector<SmartReference<Layer>> groups;
  for (int i = 0; i < 80; ++i) {
    groups.push_back(addTo(*at, "G", true));
    at = groups.back().get();
  }
  SmartReference<Layer> deep = addTo(*at, "Deep");
  SmartReference<Layer> mask = addTo(*project->root, "Mask");
  project->root->removeChild(mask.get());
  deep->insertMask(mask, nullptr);
  NewLayerWindow& w = open();
  const float listWidth = 306 - 19;

  RowItem* shallow = w.layersRowMap[groups[2].get()].get();
  ASSERT_NE(shallow, nullptr);
  EXPECT_FLOAT_EQ(shallow->getQuad().width(), listWidth - 10);
  EXPECT_FLOAT_EQ(shallow->thumbnailLeft(), 27 + 28 * shallow->depth - 28);
  for (Layer* layer : {groups[12].get(), groups[40].get(), groups[79].get(), deep.get()}) {
    RowItem* row = w.layersRowMap[layer].get();
    ASSERT_NE(row, nullptr);
    const float width = row->getQuad().width();
    EXPECT_GE(width, RowItem::kMinWidth) << "depth " << row->depth;
    EXPECT_GE(row->thumbnailLeft(), RowItem::kTopLeft) << "depth " << row->depth;
    const GUIQuad& name = row->nameText->getQuad();
    const float shownRight = row->maskButton->isHidden() ? row->thumbnailButton->getQuad().right()
                                                         : row->maskButton->getQuad().right();
    EXPECT_FLOAT_EQ(name.left(), shownRight + 1) << "depth " << row->depth;
    EXPECT_GE(name.width(), RowItem::kMinNameWidth) << "depth " << row->depth;
    EXPECT_LE(name.right(), row->expandBox->getQuad().left()) << "depth " << row->depth;
  }
  RowItem* deepRow = w.layersRowMap[deep.get()].get();
  EXPECT_FALSE(deepRow->maskButton->isHidden());
  // A drop finds the thumbnails where they are shown.
  const GUIQuad& thumb = deepRow->thumbnailButton->getQuad();
  EXPECT_FLOAT_EQ(rowContentThumbnail(*deepRow).left(), thumb.left());
  EXPECT_TRUE(rowDropZoneAt(*deepRow, thumb.left() + 12, 15) & ZONE_CONTENT_THUMB);
  EXPECT_TRUE(rowDropZoneAt(*deepRow, deepRow->maskButton->getQuad().left() + 12, 15) & ZONE_MASK_THUMB);
  // The rows grow no narrower than the minimum, however deep.
  EXPECT_FLOAT_EQ(w.layersRowMap[deep.get()]->getQuad().width(), w.layersRowMap[groups[60].get()]->getQuad().width());
}

// A layer that turns into a group (or back) swaps its thumbnail button kind and keeps the
// callbacks: a press on the new button still selects.
TEST_F(LayerRows, ThumbnailKindFollowsTheLayer) {
  SmartReference<Layer> a = addTo(*project->root, "A");
  addTo(*project->root, "B");
  NewLayerWindow& w = open();
  RowItem* row = w.layersRowMap[a.get()].get();
  EXPECT_EQ(row->thumbnailButton->typeCode(), PreviewButton::kTypeCode);
  a->setContentEffect(nullptr);
  row->refreshIcons();
  ASSERT_EQ(row->thumbnailButton->typeCode(), GroupPreviewButton::kTypeCode);
  EXPECT_EQ(row->thumbnailButton->parentControl(), row);
  row->thumbnailButton->onClick.invokeWithSender(row->thumbnailButton.get(), row->thumbnailButton.get());
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"A"}));
  a->setContentEffect(SmartReference<Effect>(new EffectFill()));
  row->refreshIcons();
  EXPECT_EQ(row->thumbnailButton->typeCode(), PreviewButton::kTypeCode);
  size_t buttons = 0;
  for (const SmartReference<Control>& child : row->getChildren())
    buttons += child && (child->typeCode() == PreviewButton::kTypeCode || child->typeCode() == GroupPreviewButton::kTypeCode);
  EXPECT_EQ(buttons, 2u);  // the replaced button left the row
}

// Shift+click on the mask thumbnail disables the mask stack (greying its masks' names) and names
// the step; a second one enables it again.
TEST_F(LayerRows, ShiftClickOnMaskThumbnailTogglesTheMask) {
  SmartReference<Layer> paint = addTo(*project->root, "Paint");
  SmartReference<Layer> mask = addTo(*project->root, "M");
  project->root->removeChild(mask.get());
  paint->insertMask(mask, nullptr);
  paint->maskMode = paint->masksExpanded = true;
  NewLayerWindow& w = open();
  RowItem* row = w.layersRowMap[paint.get()].get();
  RowItem* maskRow = w.layersRowMap[mask.get()].get();
  takePendingActionName();
  row->maskButton->onShiftClick.invokeWithSender(row->maskButton.get(), row->maskButton.get());
  EXPECT_TRUE(paint->maskDisabled);
  EXPECT_EQ(takePendingActionName(), "Layer Mask Disabled");
  maskRow->refreshIcons();
  EXPECT_FALSE(maskRow->nameText->isEnabled());
  row->maskButton->onShiftClick.invokeWithSender(row->maskButton.get(), row->maskButton.get());
  EXPECT_FALSE(paint->maskDisabled);
  EXPECT_EQ(takePendingActionName(), "Layer Mask Enabled");
}

// A press on a row of a multi-selection keeps it (so that it can be dragged); the release then
// selects that row alone. A press that newly selects leaves the release alone.
TEST_F(LayerRows, PressOnMultiSelectionKeepsItUntilRelease) {
  for (const char* name : {"L1", "L2", "L3"}) addTo(*project->root, name);
  NewLayerWindow& w = open();
  project->selectLayer(project->root->children[0].get());
  project->selectLayer(project->root->children[1].get());
  RowItem* l2 = w.rows[1].get();
  l2->select(false);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"L1", "L2"}));
  l2->select(true);
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"L2"}));
  RowItem* l3 = w.rows[2].get();
  w.ctrlHeld = true;
  l3->select(false);
  l3->select(true);  // the press added L3; its release must not take it out again
  w.ctrlHeld = false;
  EXPECT_EQ(selectedNames(), (std::vector<std::string>{"L2", "L3"}));
}

// Expanding through the toggle names the step by kind and new state and lists the sub-stack.
TEST_F(LayerRows, ExpandToggleNamesTheStepAndRebuilds) {
  SmartReference<Layer> paint = addTo(*project->root, "Paint");
  SmartReference<Layer> child = addTo(*paint, "Child");
  NewLayerWindow& w = open();
  EXPECT_EQ(w.rows.size(), 1u);
  RowItem* row = w.layersRowMap[paint.get()].get();
  takePendingActionName();
  row->expandBox->setChecked(true);
  row->expandBox->clickCallback.invokeWithSender(row->expandBox.get(), row->expandBox.get());
  EXPECT_EQ(takePendingActionName(), "Expand Layer");
  EXPECT_EQ(rowNamesTopFirst(w), (std::vector<std::string>{"Child", "Paint"}));
  EXPECT_EQ(w.layersRowMap[child.get()]->depth, row->depth + 1);
}

// Drops on the list area and the window: layers go to the bottom of the root (or its top near
// the list's top edge) keeping their order; foreign kinds and a used material are refused.
TEST_F(LayerRows, DropsOnTheListMoveLayersToTheEnds) {
  Layer& root = *project->root;
  SmartReference<Layer> g = addTo(root, "G", true);
  SmartReference<Layer> a = addTo(*g, "A");
  SmartReference<Layer> b = addTo(*g, "B");
  addTo(root, "C");
  NewLayerWindow& w = open();
  SmartReference<DragPayloadLayers> payload = makeLayersPayload({b, a});
  float x = 10, y = 5;
  Control::toRoot(w.layerPane.get(), x, y);
  EXPECT_TRUE(w.layerPane->dropPayload(x, y, payload.get(), false, false));
  ASSERT_EQ(root.children.size(), 4u);
  EXPECT_EQ(root.children[0]->name, "A");
  EXPECT_EQ(root.children[1]->name, "B");
  EXPECT_EQ(takePendingActionName(), "Move Layers");

  SmartReference<DragPayloadLibrary> sky(new DragPayloadLibrary());
  sky->assetKind = 3;
  EXPECT_FALSE(w.layerPane->dropPayload(x, y, sky.get(), true, false));
  SmartReference<DragPayload> other(new DragPayload());
  EXPECT_FALSE(w.layerPane->dropPayload(x, y, other.get(), true, false));
  // Several library assets: the first one's kind decides, as for one asset.
  SmartReference<DragPayloadLibraryMulti> skies(new DragPayloadLibraryMulti());
  skies->entries.resize(2);
  skies->entries[0].assetKind = 3;
  skies->entries[1].assetKind = 2;
  EXPECT_FALSE(w.layerPane->dropPayload(x, y, skies.get(), true, false));
  SmartReference<DragPayloadLibraryMulti> noAssets(new DragPayloadLibraryMulti());
  EXPECT_FALSE(w.layerPane->dropPayload(x, y, noAssets.get(), true, false));
  std::swap(skies->entries[0], skies->entries[1]);
  EXPECT_TRUE(w.layerPane->dropPayload(x, y, skies.get(), true, false));

  // The window's band above the list takes dragged layers to the top, in their order.
  setDragPayload(SmartReference<DragPayload>(payload.get()));
  const GUIQuad& box = w.scrollBox->getQuad();
  float bx = 40, by = box.height() + 4;
  Control::toRoot(w.scrollBox->parentControl(), bx, by);
  setLastDragPoint(bx, by);
  EXPECT_TRUE(w.dropOnList(false, false));
  EXPECT_EQ(root.children[root.children.size() - 2]->name, "A");
  EXPECT_EQ(root.children.back()->name, "B");
  SmartReference<DragPayloadLayers> none(new DragPayloadLayers());
  setDragPayload(SmartReference<DragPayload>(none.get()));
  EXPECT_FALSE(w.dropOnList(true, false));
  // Beside the list and below its top band, assets are refused.
  SmartReference<DragPayloadLibrary> smart(new DragPayloadLibrary());
  smart->assetKind = 5;
  setDragPayload(SmartReference<DragPayload>(smart.get()));
  float mx = 40, my = box.height() * 0.5f;
  Control::toRoot(w.scrollBox->parentControl(), mx, my);
  setLastDragPoint(mx, my);
  EXPECT_FALSE(w.dropOnList(true, false));
  clearDragState();
}

}  // namespace

namespace {

// After a selection change the next frame points the painter at the paint layer's effect in
// the active channel (Mask for a layer in a mask stack); a fill layer gives no paint target and
// no selection clears it to Albedo. Frames without a change leave the target alone. A project
// no longer edited leaves neither the painter nor the Layer Settings window holding its effect.
TEST_F(LayersWindow, PainterTargetFollowsTheSelection) {
  SmartReference<Layer> paint(new Layer());
  paint->name = "Paint";
  paint->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("PINT"))));
  project->root->insertChild(paint, nullptr);
  SmartReference<Layer> fill = addTo(*project->root, "Fill");
  SmartReference<Layer> mask(new Layer());
  mask->name = "MaskPaint";
  mask->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("PINT"))));
  fill->insertMask(mask, nullptr);
  NewLayerWindow& w = open();
  project->setActiveChannel(5);

  project->selectLayer(paint.get());
  w.update();
  EXPECT_EQ(layerPainterTarget().effect.get(), paint->contentEffect.get());
  EXPECT_EQ(layerPainterTarget().channel, 5);
  const int changes = layerPainterTarget().changes;
  w.update();
  EXPECT_EQ(layerPainterTarget().changes, changes);

  project->clearSelection();
  project->selectLayer(mask.get());
  w.update();
  EXPECT_EQ(layerPainterTarget().effect.get(), mask->contentEffect.get());
  EXPECT_EQ(layerPainterTarget().channel, 0);

  project->clearSelection();
  project->selectLayer(fill.get());
  w.update();
  EXPECT_EQ(layerPainterTarget().effect.get(), nullptr);
  EXPECT_EQ(layerPainterTarget().channel, 5);

  project->clearSelection();
  w.update();
  EXPECT_EQ(layerPainterTarget().effect.get(), nullptr);
  EXPECT_EQ(layerPainterTarget().channel, 2);
  const int cleared = layerPainterTarget().changes;
  w.update();
  EXPECT_EQ(layerPainterTarget().changes, cleared) << "frames without a selection keep setting the target";

  // A project no longer edited is no painting target; edited again, its paint layer is.
  project->selectLayer(paint.get());
  w.update();
  ASSERT_EQ(layerPainterTarget().effect.get(), paint->contentEffect.get());
  SmartReference<LayerEffectWindow> settings(new LayerEffectWindow());
  WindowRegistry::registerWindow("layereffect", SmartReference<Window>(settings.get()));
  settings->followSelection();
  ASSERT_EQ(settings->mEffect, paint->contentEffect.get());
  setCurrentProject(nullptr);
  w.update();
  EXPECT_EQ(layerPainterTarget().effect.get(), nullptr);
  EXPECT_EQ(layerPainterTarget().channel, 5);
  EXPECT_EQ(settings->mEffect, nullptr);
  WindowRegistry::unregisterWindow("layereffect");
  setCurrentProject(project.get());
  w.update();
  EXPECT_EQ(layerPainterTarget().effect.get(), paint->contentEffect.get());
}

}  // namespace

namespace {

std::string pasteLabel(NewLayerWindow& r_window, bool* r_enabled) {
  SmartReference<ContextMenu> menu(r_window.getContextMenu(0, 0, Input()));
  if (!menu || menu->itemCount() == 0) return "";
  auto* item = menu->item(0);
  *r_enabled = !item->isEnabled || item->isEnabled(0);
  return item->label;
}

// The paste entry reads the copied layers' "Meta" block: three layers paste as "Paste Layers", one
// group as "Paste Group", one layer as "Paste Layer"; a payload without the block still pastes
// one layer; an empty clipboard greys "Paste Layer" out.
TEST_F(LayersWindow, PasteEntryFollowsTheCopiedLayers) {
  SmartReference<Layer> a = addTo(*project->root, "A");
  SmartReference<Layer> b = addTo(*project->root, "B");
  SmartReference<Layer> g = addTo(*project->root, "G", true);
  NewLayerWindow& w = open();
  bool enabled = true;
  clearClipboard();
  EXPECT_EQ(pasteLabel(w, &enabled), "Paste Layer");
  EXPECT_FALSE(enabled);

  const struct {
    std::vector<Layer*> copied;
    const char* label;
  } cases[] = {{{a.get(), b.get(), g.get()}, "Paste Layers"}, {{g.get()}, "Paste Group"}, {{a.get()}, "Paste Layer"}};
  for (const auto& c : cases) {
    project->clearSelection();
    for (Layer* layer : c.copied) project->selectLayer(layer);
    ASSERT_TRUE(copyLayers(*project, nullptr)) << c.label;
    EXPECT_EQ(pasteLabel(w, &enabled), c.label);
    EXPECT_TRUE(enabled) << c.label;
  }
  clearClipboard();
  ASSERT_TRUE(addEncodedPayloadToClipboard(encodeClipboardPayload("Layers", "xyz", 3)));
  EXPECT_EQ(pasteLabel(w, &enabled), "Paste Layer");
  EXPECT_TRUE(enabled);
  clearClipboard();
}

}  // namespace

namespace {

// A right press on a fill layer's thumbnail opens the shared picker on the fill's colour in the
// active channel; a picked colour lands there under "Change Fill Layer Color", and once the
// layer is gone the picker changes nothing.
TEST_F(LayerRows, FillThumbnailRightPressEditsTheFillColour) {
  SmartReference<Layer> fill = addTo(*project->root, "Fill");
  NewLayerWindow& w = open();
  project->setActiveChannel(5);
  auto* colors = dynamic_cast<EffectFill*>(fill->contentEffect.get());
  ASSERT_NE(colors, nullptr);
  colors->setColor(5, 0.25f, 0.5f, 0.5f);
  auto green = [colors](int p_channel) {
    float rgba[4];
    colors->surface.channels[p_channel].getColor(rgba);
    return rgba[1];
  };
  const float otherGreen = green(2);
  RowItem* row = w.layersRowMap[fill.get()].get();
  ASSERT_TRUE(row->isFillLayer());
  row->thumbnailButton->onRightPress.invokeWithSender(row->thumbnailButton.get(), row->thumbnailButton.get());
  ColorPicker* picker = RowItem::fillColorPicker();
  EXPECT_FLOAT_EQ(picker->getColor().r, 0.25f);
  takePendingActionName();
  ColorRGBA picked;
  picked.r = 0.5f, picked.g = 0.6f, picked.b = 0.7f;
  picker->setColor(picked, true);
  EXPECT_FLOAT_EQ(green(5), 0.6f);
  EXPECT_FLOAT_EQ(green(2), otherGreen);  // other channels keep theirs
  EXPECT_EQ(takePendingActionName(), "Change Fill Layer Color");

  project->root->removeChild(fill.get());
  picked.g = 0.1f;
  picker->setColor(picked, true);
  EXPECT_FLOAT_EQ(green(5), 0.6f);
  picker->changeCallback = nullptr;
}

// On a colour channel the fill keeps its colour encoded and the picker works in linear values:
// the picker opens on the decoded colour, a colour picked as #804020 is stored as 128, 64, 32 of
// 255 (it was stored as the picker's linear 55, 13, 4), and going back to the opening colour, as
// Cancel does, gives back exactly the stored floats.
TEST_F(LayerRows, FillColourPickerConvertsBetweenLinearAndStoredAlbedo) {
  SmartReference<Layer> fill = addTo(*project->root, "Fill");
  NewLayerWindow& w = open();
  project->setActiveChannel(2);
  auto* colors = dynamic_cast<EffectFill*>(fill->contentEffect.get());
  ASSERT_NE(colors, nullptr);
  const float stored[3] = {0.7f, 0.3f, 0.1f};
  colors->setColor(2, stored[0], stored[1], stored[2]);
  auto albedo = [colors](float r_rgb[3]) {
    float rgba[4];
    colors->surface.channels[2].getColor(rgba);
    for (int i = 0; i < 3; ++i) r_rgb[i] = rgba[i];
  };
  RowItem* row = w.layersRowMap[fill.get()].get();
  row->thumbnailButton->onRightPress.invokeWithSender(row->thumbnailButton.get(), row->thumbnailButton.get());
  ColorPicker* picker = RowItem::fillColorPicker();
  ASSERT_FALSE(picker->isGrayscale());
  const ColorRGBA start = picker->getColor();
  EXPECT_FLOAT_EQ(start.r, srgbToLinear(0.7f));
  EXPECT_FLOAT_EQ(start.g, srgbToLinear(0.3f));
  EXPECT_FLOAT_EQ(start.b, srgbToLinear(0.1f));

  ColorRGBA picked;  // #804020 as the picker window pushes it
  picked.r = srgbToLinear(128 / 255.0f), picked.g = srgbToLinear(64 / 255.0f), picked.b = srgbToLinear(32 / 255.0f);
  picker->setColor(picked, true);
  float now[3];
  albedo(now);
  EXPECT_NEAR(now[0] * 255, 128, 1e-3);
  EXPECT_NEAR(now[1] * 255, 64, 1e-3);
  EXPECT_NEAR(now[2] * 255, 32, 1e-3);

  picker->setColor(start, true);
  albedo(now);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(now[i], stored[i]) << i;
  picker->changeCallback = nullptr;
}

}  // namespace
