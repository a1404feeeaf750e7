/*
 * Runs the layer list window: animateSelf calls update each frame, and refresh compares the
 * current project, a hash of the layer tree and a hash of the channel state with those it saw
 * last, so that only what moved is rebuilt. Rows are cached per layer in layersRowMap, gathered
 * bottom to top by collectRows, linked and closed with chins by rebuildRowList, and given their
 * rectangles by placeRows. Buttons, menus, keys and drops change the project directly, and the
 * list catches up at the next refresh. Blend mode and opacity act on the first selected layer. The
 * painter target and the Layer Settings window are kept in step with the selection from here too.
 */
#include "layerui/newlayerwindow.h"
#include "paint/effectpaint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/datafolder.h"
#include "gui/button.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/discloseable.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/listbox.h"
#include "gui/iconlistbox.h"
#include "gui/menubutton.h"
#include "gui/slider.h"
#include "layers/bufferpool.h"
#include "gui/scrollbox.h"
#include "gui/dragstate.h"
#include "gui/theme.h"
#include "core/actionnames.h"
#include "layers/draggedlayers.h"
#include "gui/textbox.h"
#include "layers/effect.h"
#include "layers/layerclipboard.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/layertypecatalogue.h"
#include "paint/layerpaintertarget.h"
#include "viewport/toolbar.h"
#include "layerui/chin.h"
#include "layerui/layereffectwindow.h"
#include "layerui/minilayerprojectselector.h"
#include "layerui/qevdropbutton.h"

namespace orvo {

// Static, so one percentage serves the slider, the text box and each window of this class. While a
// layer is selected, refresh overwrites it with that layer's opacity.
int NewLayerWindow::opacityPercent = 100;

namespace {

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// This is 64-bit FNV-1a: the byte is mixed in first and the product taken afterwards. Results are
// compared only with earlier ones from the same run, so addresses may go into them.
void hashBytes(uint64_t& r_hash, const void* p_data, size_t p_size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(p_data);
  for (size_t i = 0; i < p_size; ++i) {
    r_hash ^= bytes[i];
    r_hash *= kFnvPrime;
  }
}

// Hashes the value's bytes in memory, so it suits plain integers; a type with padding could hash
// differently for equal values.
template <typename T>
void hashValue(uint64_t& r_hash, T p_value) {
  hashBytes(r_hash, &p_value, sizeof(p_value));
}

// Covers what the rows depend on. The address is hashed beside the uid so that a layer object
// recreated with the same uid, as after an undo, still counts as a change. Opacity and blend mode
// are left out: moving the slider must not rebuild the rows. Layers deeper than kLayerMaxDepth add
// nothing.
void hashLayer(uint64_t& r_hash, const Layer& p_layer, int p_depth) {
  if (p_depth > kLayerMaxDepth) return;
  hashValue(r_hash, reinterpret_cast<uintptr_t>(&p_layer));
  hashValue(r_hash, p_layer.uid);
  hashBytes(r_hash, p_layer.name.data(), p_layer.name.size());
  // One bit per state: a visible, expanded group with the other flags off gives 1 + 16 + 32 = 49.
  const uint8_t flags = uint8_t(p_layer.visible) | uint8_t(p_layer.maskMode) << 1 | uint8_t(p_layer.masksExpanded) << 2 |
                        uint8_t(p_layer.maskDisabled) << 3 | uint8_t(p_layer.groupExpanded) << 4 |
                        uint8_t(p_layer.isGroup()) << 5;
  hashValue(r_hash, flags);
  hashValue(r_hash, p_layer.colorTag);
  // The counts separate the two lists, so a layer that moves from the children to the masks
  // changes the hash even if it is visited at the same point.
  hashValue(r_hash, uint32_t(p_layer.children.size()));
  for (const SmartReference<Layer>& child : p_layer.children)
    if (child) hashLayer(r_hash, *child, p_depth + 1);
  hashValue(r_hash, uint32_t(p_layer.masks.size()));
  for (const SmartReference<Layer>& mask : p_layer.masks)
    if (mask) hashLayer(r_hash, *mask, p_depth + 1);
}

// Display order of the channel list (Mask last, never listed).
const int kChannelOrder[] = {2, 11, 5, 4, 3, 6, 1, 12, 7, 10, 8, 9, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0};
// The index is the channel number, which is also the bit in the project's channel mask and the
// index into a layer's blendMode and channelOpacity. The display order above starts with 2, 11, 5,
// so the list begins with Albedo, Albedo (Metal), Roughness.
const char* const kChannelNames[kLayerChannels] = {
    "Mask",      "Normal",       "Albedo",  "Specular",          "Gloss",       "Roughness",
    "Metalness", "Ambient Occlusion", "Cavity", "Transparency", "Displacement", "Albedo (Metal)",
    "Bump",      "Emissive",     "Scatter", "Transmission Mask", "Anisotropic Dir.", "Fuzz",
    "Sheen",     "Sheen Roughness", "Custom", "Refraction Depth", "Glint", "Glint Roughness"};
// Matches no channel name, so choosing this entry makes channelIndexByName return -1 and
// selectChannel ignores it.
const char* const kNoMaps = " No Maps Assigned To Project";

int channelIndexByName(const std::string& p_label) {
  for (int i = 0; i < kLayerChannels; ++i)
    if (p_label == kChannelNames[i]) return i;
  return -1;
}

bool hasLayerSelected(LayerProject* p_project) { return p_project && p_project->firstSelected(); }

// The control image when the data folder has it; a button whose image is missing shows its
// fallback caption instead, so that it stays usable.
void setButtonImage(Button& r_button, const char* p_image, const char* p_fallback) {
  // The overload with an error code does not throw; a path that cannot be checked counts as a
  // missing image and gets the caption.
  std::error_code error;
  if (std::filesystem::exists(dataFilePath((std::string("data/gui/control/") + p_image).c_str()), error)) {
    r_button.setIcon(loadControlImageClamped(p_image));
    r_button.setText(nullptr);
  } else {
    r_button.setIcon(nullptr);
    r_button.setText(p_fallback);
  }
}

const char* buttonCaption(const std::string& p_icon) {
  static const std::pair<const char*, const char*> kCaptions[] = {
      {"layernewpaint", "P"},      {"layernewfill", "F"},         {"layernewadjustment", "A"},
      {"layernewprocessor", "R"},  {"layernewprocedural", "N"},   {"layeraddmask", "M"},
      {"materialduplicate", "D"},  {"materialgroupnew", "G"},     {"delete", "X"}};
  for (const auto& [icon, caption] : kCaptions)
    if (p_icon == icon) return caption;
  return "";
}

void setLinkImage(Button& r_button, int p_mode) {
  setButtonImage(r_button, p_mode ? "layeropacitylinkabsolute.tga" : "layeropacitylinkoff.tga", p_mode ? "Link" : "One");
}

}  // namespace

// Gives a layer's place in the walk, counting the root as 0, or -1 when the layer or the root is
// missing. For a root with one mask M and children A and B, M is 1, A is 2 and B is 3.
int layerTreePosition(const Layer* p_root, const Layer* p_layer) {
  int counter = 0, found = -1;
  std::vector<std::pair<const Layer*, int>> stack;
  if (p_root) stack.emplace_back(p_root, 0);
  // Depth first, each layer before its masks and children.
  while (!stack.empty() && found < 0) {
    const Layer* at = stack.back().first;
    stack.pop_back();
    if (at == p_layer) found = counter;
    ++counter;
    // Pushed last to first, and the children before the masks, because the stack hands back the
    // latest entry first: the masks come out ahead of the children, each list in its own order.
    for (size_t i = at->children.size(); i-- > 0;)
      if (at->children[i]) stack.emplace_back(at->children[i].get(), 0);
    for (size_t i = at->masks.size(); i-- > 0;)
      if (at->masks[i]) stack.emplace_back(at->masks[i].get(), 0);
  }
  return found;
}

uint64_t layerTreeHash(const Layer* p_root) {
  uint64_t hash = kFnvBasis;
  if (p_root) hashLayer(hash, *p_root, 0);
  return hash;
}

// Returns a reference so that the owner of the window can assign the lookup. Being a
// function-local static, it exists from the first call on, and it is empty until someone sets it.
std::function<NewLayerWindow*()>& layersWindowLookup() {
  static std::function<NewLayerWindow*()> lookup;
  return lookup;
}

// Does nothing when no lookup is set or when the lookup finds no window, so it can be called
// without knowing whether the window is open.
void refreshLayersWindow() {
  if (!layersWindowLookup()) return;
  if (NewLayerWindow* window = layersWindowLookup()()) window->refresh();
}

NewLayerWindow::NewLayerWindow(LayersWindowHooks p_hooks) : AutoWindow("Layers"), hooks(std::move(p_hooks)) {
  setSpacing(3, 6, 4, 4);
  setMinWidth(306);
  setMinHeight(130);
  // Has to be set before buildMainUI, which picks the link button's image from it.
  opacityLinkMode = 1;
  // One past the last channel, 23, so the first syncBlendList sees a different channel and fills
  // the list.
  blendListChannel = 24;
  buildMainUI();
}

// Makes the controls but does not put them in the window: refresh adds mainUI once a project is
// current, and swaps it for the project selector when there is none. The mainUI reference keeps
// the controls alive while they are out of the window.
void NewLayerWindow::buildMainUI() {
  removeAllChildren();
  clear();
  mainUI = SmartReference<AutoWindow>(new AutoWindow("Layers Window Main UI"));
  mainUI->setSpacing(0, 0, 4, 4);
  mainUI->setStretch(true, true);
  AutoWindow& ui = *mainUI;

  channelList = new IconListBox();
  ui.add(SmartReference<Control>(channelList));
  channelList->borderSkin = loadControlImageClamped("iconlistboxborder.tga");
  channelList->setHeight(32);
  channelList->setIconSizes(24, 24, 48, 48);
  channelList->setMenuIconSize0(48, 48);
  channelList->setMenuIconSize1(24, 24);
  channelList->setMenuIconSize2(12, 12);
  channelList->setUndoLabel("Select Channel");
  channelList->setStretch(true, false);
  channelList->onChange = [this](Control*) { selectChannel(channelList->selectedLabel()); };
  ui.addRowBreaks(1);

  blendList = ui.addNew<ListBox>("Blending");
  blendList->setStretch(true, false);
  blendList->addLabel("None");
  blendList->selectIndex(0, false);
  blendList->setUndoLabel("Set Blend Mode");
  blendList->onChange = [this](Control*) { setBlendMode(blendList->selectedLabel()); };
  opacitySlider = ui.addNew<Slider>("Opacity");
  opacitySlider->setStretch(true, false);
  opacitySlider->setRange(0, 100);
  // The slider works on the shared percentage itself, which is why applyOpacity takes no argument
  // and reads the new value from there.
  opacitySlider->bindInt(&opacityPercent);
  opacitySlider->setUndoLabel("Adjust Layer Opacity");
  opacitySlider->setTooltip("layerwindow_layer_opacity", false);
  opacitySlider->onChange = [this](Control*) { applyOpacity(); };
  ui.addSpacer(0);
  opacityBox = ui.addNew<TextBox>();
  opacityBox->setFixedWidth(30);
  opacityBox->setUndoLabel("Adjust Layer Opacity");
  opacityBox->setTooltip("layerwindow_layer_opacity", false);
  opacityBox->onChange = [this](Control*) { applyOpacityText(opacityBox->getText()); };
  ui.addSpacer(0);
  linkToggle = ui.addNew<Button>();
  linkToggle->setTooltip("layerwindow_layer_opacity_link", false);
  linkToggle->setCompact(true);
  setLinkImage(*linkToggle, opacityLinkMode);
  linkToggle->clickCallback = [this](Button*) { setOpacityLinkMode(opacityLinkMode ? 0 : 1); };
  ui.addRowBreaks(1);

  toolButtons.clear();
  // Gives a button its image or fallback caption and records it in toolButtons under the icon
  // name.
  auto dress = [&](Button* p_button, const char* p_icon, const char* p_tooltip) {
    setButtonImage(*p_button, (std::string(p_icon) + ".tga").c_str(), buttonCaption(p_icon));
    p_button->setCompact(true);
    p_button->setTooltip(p_tooltip, false);
    toolButtons.emplace_back(p_icon, p_button);
  };
  auto iconButton = [&](const char* p_icon, const char* p_tooltip) {
    Button* button = ui.addNew<Button>();
    dress(button, p_icon, p_tooltip);
    return button;
  };
  iconButton("layernewpaint", "layers_window_add_paint_layer")->clickCallback = [this](Button*) {
    addLayerForTag(effectTag("PINT"));
    refresh();
  };
  iconButton("layernewfill", "layers_window_add_fill_layer")->clickCallback = [this](Button*) {
    addLayerForTag(effectTag("FILL"));
    refresh();
  };
  const char* const categoryTips[3] = {"layers_window_add_adjustment_layer", "layers_window_add_processor_layer",
                                       "layers_window_add_procedural_layer"};
  const char* const categoryIcons[3] = {"layernewadjustment", "layernewprocessor", "layernewprocedural"};
  // The three arrays run in parallel: a category's position here must match its tooltip and icon
  // above.
  const LayerTypeCategory categories[3] = {adjustmentLayerTypes(), processorLayerTypes(), proceduralLayerTypes()};
  for (int c = 0; c < 3; ++c) {
    MenuButton* menu = ui.addNew<MenuButton>();
    dress(menu, categoryIcons[c], categoryTips[c]);
    menu->setMarkSelected(false);
    std::vector<uint32_t> tags;
    for (const LayerTypeCategory::Entry& entry : categories[c].entries) {
      menu->addItem(entry.name.c_str());
      tags.push_back(entry.tag);
    }
    // The tags are captured by copy because the vector ends with this turn of the loop. Items and
    // tags were added together, so the selected index fits both, and -1 for no selection is
    // filtered out.
    menu->selectionCallback = [this, menu, tags](Control*) {
      const int index = menu->getSelectedIndex();
      if (index >= 0 && size_t(index) < tags.size()) addLayerForTag(tags[size_t(index)]);
      refresh();
    };
  }
  ui.addStretchSpace();
  maskMenuButton = ui.addNew<MenuButton>();
  dress(maskMenuButton, "layeraddmask", "layers_window_add_mask");
  maskMenuButton->setMarkSelected(false);
  for (const char* label : {"Paint Mask (White)", "Paint Mask (Black)", "Color Mask (White)", "Color Mask (Black)",
                            "Fill Mask (White)", "Fill Mask (Black)"})
    maskMenuButton->addItem(label);
  // The item's index is itself the kind passed to addMask, 0 to 5, so reordering the labels above
  // would change which mask each one makes.
  maskMenuButton->selectionCallback = [this](Control*) {
    const int kind = maskMenuButton->getSelectedIndex();
    if (project && kind >= 0 && kind <= 5) project->addMask(kind);
    refresh();
  };
  // The duplicate, group and trash buttons also take dragged rows: a row drag carries the
  // selection, so the drop runs the click action on the dragged layers.
  auto dropButton = [&](const char* p_icon, const char* p_tooltip, std::function<void()> p_action) {
    QevDropButton* button = ui.addNew<QevDropButton>();
    dress(button, p_icon, p_tooltip);
    button->clickCallback = [p_action](Button*) { p_action(); };
    button->dropCallback = [p_action](const std::vector<SmartReference<Layer>>&) { p_action(); };
    return button;
  };
  dropButton("materialduplicate", "layers_window_duplicate", [this]() {
    if (project) project->duplicateSelection();
  });
  groupButton = dropButton("materialgroupnew", "layers_window_add_group", [this]() {
    if (project) project->addGroup(true);
  });
  dropButton("delete", "layers_window_trash", [this]() {
    if (project) project->deleteSelection();
    refresh();
  });
  ui.addRowBreaks(1);

  scrollBox = SmartReference<ScrollBox>(new ScrollBox());
  scrollBox->setStretch(true, true);
  layerPane = SmartReference<LayerPane>(new LayerPane(this));
  scrollBox->setContent(SmartReference<Control>(layerPane.get()));
  ui.add(SmartReference<Control>(scrollBox.get()));
  rebuildRows();
}

// Works in two steps. If the project changed, or nothing was ever shown, the window's content is
// swapped and the cached state reset. Then, with a project, the cheap comparisons run and bring
// the rows, opacity, blend list and channel list up to date. It is called each frame and after
// most edits, so the second step must stay cheap when nothing moved.
void NewLayerWindow::refresh() {
  LayerProject* current = currentProject();
  if (current != project || !hasLayoutItem) {
    // The cached rows belong to the project being left. They go before the new project is stored
    // and its rows are made.
    layersRowMap.clear();
    project = current;
    followedProject = current;
    clear();
    hasLayoutItem = true;
    if (!project) {
      // Makes setQuad leave the scroll box alone while the selector is shown. The rebuildRows call
      // with no project then empties the list and ends a name edit that was under way.
      mainState = false;
      rebuildRows();
      add(SmartReference<Control>(new MiniLayerProjectSelector(hooks)));
      layout();
      // Setting the window's own rectangle again makes the item just added take its size at once.
      setQuad(GUIQuad(getQuad()));
      return;
    }
    mainState = true;
    layerSettingsProjectSwitched();
    syncBrushEditor();
    add(SmartReference<Control>(mainUI.get()));
    treeHash = layerTreeHash(project->root.get());
    rebuildRows();
    // These three resets make the channel and blend lists look out of date, so they are refilled
    // for the new project further down in this same call.
    channelListHash = kFnvBasis;
    blendListChannel = 24;
    blendListLayer = nullptr;
    layout();
    setQuad(GUIQuad(getQuad()));
  }
  if (!project) return;
  const uint64_t hash = layerTreeHash(project->root.get());
  for (Control* control : {static_cast<Control*>(linkToggle), static_cast<Control*>(opacityBox), static_cast<Control*>(opacitySlider),
                           static_cast<Control*>(blendList), static_cast<Control*>(maskMenuButton)})
    control->setEnabled(true);
  if (hash != treeHash) {
    treeHash = hash;
    rebuildRows();
  }
  if (Layer* first = project->firstSelected()) {
    const int c = project->activeChannelForSelection();
    // The cast truncates, so the small addition keeps a product such as 28.99999, which stands for
    // 29 percent, from showing as 28.
    opacityPercent = int(first->channelOpacity[c] * 100.0f + 0.001f);
    // The box follows the layer except while the user types into it (this runs every frame).
    if (opacityBox && !opacityBox->hasFocus(false)) opacityBox->setText(std::to_string(opacityPercent).c_str());
    syncBlendList();
  }
  fillChannelList();
}

// The per-frame step. The order matters: refresh first picks up a changed project, then a pending
// selection change is passed on, and the painter target is set last from the result.
void NewLayerWindow::update() {
  if (!currentProject()) {
    // No project is edited: nothing paints into one the window no longer shows, and the Layer
    // Settings window lets go of its effect.
    const LayerPainterTarget& target = layerPainterTarget();
    if (target.effect) setPainterActiveEffect(nullptr, target.channel);
    if (LayerEffectWindow* settings = findLayerSettingsWindow()) settings->followSelection();
    layersRowMap.clear();
    refresh();
    return;
  }
  refresh();
  if (!project) return;
  if (project->selectionChanged) {
    // Cleared before the calls below, so that a selection change they cause raises it again and is
    // handled on the next frame. The flag is shared with followSelection, and whichever of the two
    // runs first consumes it.
    project->selectionChanged = false;
    // A selection change shows the current effect in the Layer Settings window and reloads the
    // brush editor from the selected paint layer.
    if (LayerEffectWindow* settings = findLayerSettingsWindow()) settings->followSelection();
    syncBrushEditor();
  }
  // The painter follows the selection, and finds its layer again when the project is edited again.
  updatePainterTarget();
}

// Does the part of update that matters outside this window, without touching its controls or rows.
// It tracks the project in followedProject; refresh sets that too, so a switch refresh has already
// announced is not announced again here.
void NewLayerWindow::followSelection() {
  LayerProject* current = currentProject();
  if (!current) {
    followedProject = nullptr;
    const LayerPainterTarget& target = layerPainterTarget();
    if (target.effect) setPainterActiveEffect(nullptr, target.channel);
    if (LayerEffectWindow* settings = findLayerSettingsWindow()) settings->followSelection();
    return;
  }
  if (current != followedProject) {
    followedProject = current;
    layerSettingsProjectSwitched();
    syncBrushEditor();
  }
  if (current->selectionChanged) {
    current->selectionChanged = false;
    if (LayerEffectWindow* settings = findLayerSettingsWindow()) settings->followSelection();
    syncBrushEditor();
  }
  updatePainterTarget();
}

// Runs each frame, so setPainterActiveEffect is called only when the effect or the channel differs
// from the current target. Without an effect the target rests at no effect on channel 2.
void NewLayerWindow::updatePainterTarget() {
  Effect* effect = currentProjectEffect();
  if (!effect) {
    const LayerPainterTarget& target = layerPainterTarget();
    if (target.effect || target.channel != 2) setPainterActiveEffect(nullptr, 2);
    return;
  }
  LayerProject* owner = effect->owner ? effect->owner->getProject() : nullptr;
  // An effect whose layer reaches no project leaves the painter target as it is.
  if (!owner) return;
  // A mask effect is painted on channel 0 whatever channel is active. If a fill layer is selected,
  // paint below is null, so nothing can be painted, yet the target's channel still follows the
  // selection.
  const int channel = isMaskEffect(effect) ? 0 : owner->activeChannelForSelection();
  Effect* paint = effect->typeTag() == effectTag("PINT") ? effect : nullptr;
  const LayerPainterTarget& target = layerPainterTarget();
  if (paint != target.effect.get() || channel != target.channel) setPainterActiveEffect(paint, channel);
}

void NewLayerWindow::animateSelf() { update(); }

// While the first selected layer is in mask mode, the new layer goes through addLayer with the
// selection flag; otherwise it is added by type. The result is null without a project, and the raw
// pointer holds no reference of its own.
Layer* NewLayerWindow::addLayerForTag(uint32_t p_tag) {
  if (!project) return nullptr;
  Layer* first = project->firstSelected();
  if (first && first->maskMode) return project->addLayer(p_tag, true).get();
  return project->addLayerOfType(p_tag).get();
}

// Returns true when the key was used. Without a project Ctrl+D and Ctrl+G are passed on, while
// Delete and Backspace are still swallowed.
bool NewLayerWindow::onKeyDown(const Input& p_input) {
  const int32_t keyD = Input::KEY_A + ('D' - 'A');
  const int32_t keyG = Input::KEY_A + ('G' - 'A');
  if (p_input.isKeyComboPressed(keyD, MODIFIER_CTRL)) {
    if (!project) return false;
    project->duplicateSelection();
    return true;
  }
  if (p_input.isKeyComboPressed(Input::KEY_DELETE, 0) || p_input.isKeyComboPressed(Input::KEY_BACKSPACE, 0)) {
    if (project) {
      project->deleteSelection();
      refresh();
      // The focused row may have gone with its layer: the window takes the keys, so that the
      // next Delete removes the layer selected after this one.
      setKeyboardFocus(SmartReference<Control>(this));
    }
    return true;
  }
  if (p_input.isKeyComboPressed(keyG, MODIFIER_CTRL)) {
    if (!project) return false;
    project->addGroup(true);
    return true;
  }
  return false;
}

// The callbacks test the project again because it may have gone between opening the menu and
// choosing an item. Whether pasting is possible is settled once, when the menu is built.
ContextMenu* NewLayerWindow::getContextMenu(float, float, const Input&) {
  if (!project) return nullptr;
  ContextMenu* menu = new ContextMenu();
  // No "Layers" payload: a disabled "Paste Layer"; one without its "Meta" block still pastes.
  const bool canPaste = pasteFromClipboard("Layers") != nullptr;
  const std::string caption = canPaste ? pasteLayersCaption() : std::string();
  const int paste = menu->addItem(caption.empty() ? "Paste Layer" : caption.c_str(), [this](Control*) {
    if (project) pasteLayers(*project, nullptr);
    refreshLayersWindow();
  });
  if (!canPaste) menu->setItemEnabledCheck(paste, [](int) { return false; });
  menu->addItem("Add Paint Layer", [this](Control*) {
    if (project) project->addLayerOfType(effectTag("PINT"));
  });
  menu->addItem("Add Fill Layer", [this](Control*) {
    if (project) project->addLayerOfType(effectTag("FILL"));
  });
  Menu* add = menu->addSubmenu("Add Layer");
  for (const LayerTypeCategory& category : {adjustmentLayerTypes(), processorLayerTypes(), proceduralLayerTypes()}) {
    Menu* sub = add->addSubmenu(category.name.c_str());
    for (const LayerTypeCategory::Entry& entry : category.entries) {
      // A copy for the callback, since the category being walked is a temporary that ends before
      // the menu is used.
      const uint32_t tag = entry.tag;
      sub->addItem(entry.name.c_str(), [this, tag](Control*) {
        if (project) project->addLayerOfType(tag);
      });
    }
  }
  menu->addItem("Add Group", [this](Control*) {
    if (project) project->addGroup(false);
  });
  return menu;
}

// ---- the list

RowItem* NewLayerWindow::rowForLayer(Layer* p_layer) {
  // The index operator adds an empty reference for an unknown layer, which is then filled in
  // place. A layer therefore keeps the same row object over rebuilds, and rowRebuilds counts only
  // the rows really made.
  SmartReference<RowItem>& row = layersRowMap[p_layer];
  if (!row) {
    row = SmartReference<RowItem>(new RowItem(p_layer));
    ++rowRebuilds;
    // Shift and Ctrl are the window's, from the last keyboard snapshot.
    row->onSelect = [this](RowItem* p_row, bool p_release, const Input&) { selectRow(p_row, p_release); };
    // Asks the project's selection each time instead of storing a state in the row, so rows need
    // no update when the selection changes.
    row->selected = [this](const Layer* p_layer) {
      return project && std::any_of(project->selection.begin(), project->selection.end(),
                                    [&](const SmartReference<Layer>& p_item) { return p_item.get() == p_layer; });
    };
    row->onListChanged = [this]() { rebuildRows(); };
    row->windowFocused = [this]() { return hasFocus(true); };
    if (rowMenuHook) row->contextMenuHook = rowMenuHook;
    *row->projectFinder = [scene = hooks.scene](uint64_t p_ownerId) -> LayerProject* {
      // Captures the scene hook rather than the window, and returns the first project whose owner
      // has the wanted id, or null when there is no scene or no match.
      LayerProject* found = nullptr;
      if (Scene* s = scene ? scene() : nullptr)
        forEachSceneProject(*s, nullptr, [&](LayerProject& r_project) {
          if (!found && r_project.ownerObjectId == p_ownerId) found = &r_project;
        });
      return found;
    };
  }
  return row.get();
}

// Keeps the state of Shift and Ctrl for selectRow, which does not read the input that the row
// hands over.
void NewLayerWindow::processKeyboard(const Input& p_input) {
  shiftHeld = p_input.key(Input::KEY_SHIFT).down;
  ctrlHeld = p_input.key(Input::KEY_CTRL).down;
}

// Appends the rows below p_layer from the bottom of the list to the top; the layer's own row, if
// it has one, must be the last entry. With children A, G and B under the root, and G an open group
// of m1 and m2, the list is A, m1, m2, G, B, which reads B, G, m2, m1, A on screen.
void NewLayerWindow::collectRows(Layer* p_layer, std::vector<RowItem*>& r_list) {
  if (!p_layer || currentRowDepth > kLayerMaxDepth) return;
  if (p_layer->isGroup() && p_layer->parent && p_layer->groupExpanded && !r_list.empty()) {
    RowItem* own = r_list.back();
    // The group's row is taken off and put back after its members, because members appear below
    // their group and so come earlier in the list.
    r_list.pop_back();
    ++currentRowDepth;
    const std::vector<SmartReference<Layer>> members = p_layer->children;
    for (const SmartReference<Layer>& child : members) {
      RowItem* row = rowForLayer(child.get());
      row->relayout(currentRowDepth);
      r_list.push_back(row);
      collectRows(child.get(), r_list);
    }
    --currentRowDepth;
    r_list.push_back(own);
  }
  // The root is never a group, whether or not it holds a base effect.
  const bool maskList = p_layer->maskMode || (p_layer->isGroup() && p_layer->parent);
  if (!p_layer->parent || p_layer->masksExpanded) {
    // A group or a layer in mask mode lists its masks, indented by two; the root and other
    // expanded layers list their children, indented by one. These rows follow the layer's own and
    // so stand above it.
    const std::vector<SmartReference<Layer>> sub = maskList ? p_layer->masks : p_layer->children;
    const int step = maskList ? 2 : 1;
    currentRowDepth += step;
    for (const SmartReference<Layer>& child : sub) {
      RowItem* row = rowForLayer(child.get());
      row->relayout(currentRowDepth);
      r_list.push_back(row);
      collectRows(child.get(), r_list);
    }
    currentRowDepth -= step;
  }
}

void NewLayerWindow::rebuildRows() {
  // A name being edited in a row that goes (the layers an undo read back are new layers) carries
  // on in the new row of its layer, found by uid; without one (the layer gone, in a closed group,
  // or the project no longer current) the edit ends as losing the focus ends it, the name going
  // to the layer found by uid when there is one. The old box would keep the focus outside the
  // window, where Return never reaches it.
  SmartReference<RowItem> editingRow;
  // A row counts as being edited only if its name box also has the keyboard focus. The reference
  // taken here keeps row and box alive when the lists below drop them.
  for (const SmartReference<RowItem>& row : rows)
    if (row->nameText && row->nameText->isEditing() && getKeyboardFocus().get() == row->nameText.get()) editingRow = row;
  if (layerPane) layerPane->removeAllChildren();
  rows.clear();
  rebuildRowList();
  if (!editingRow) return;
  DoubleClickText& box = *editingRow->nameText;
  for (const SmartReference<RowItem>& row : rows) {
    if (row->layerUid != editingRow->layerUid || row->ownerId != editingRow->ownerId ||
        row->sceneContents != editingRow->sceneContents)
      continue;
    // A layer still cached comes back with the very same row, whose edit simply continues; only a
    // newly made row has to take it over.
    if (row.get() != editingRow.get()) row->nameText->takeOverEdit(box);
    return;
  }
  box.finishEdit(SmartReference<Control>(this));
}

// Drops cached rows whose layer left the project, collects the visible rows, links neighbours, and
// then adds the chins. Rows are reused, so the links and chins of the previous build have to be
// reset here.
void NewLayerWindow::rebuildRowList() {
  if (!project) return;
  for (auto it = layersRowMap.begin(); it != layersRowMap.end();) {
    // The row holds its layer, so a deleted layer is still there to be asked.
    Layer* layer = it->second ? it->second->layer : nullptr;
    const bool reaches = layer && (layer->parent || layer->project) && layer->getProject() == project;
    it = reaches ? std::next(it) : layersRowMap.erase(it);
  }
  std::vector<RowItem*> list;
  currentRowDepth = 0;
  collectRows(project->root.get(), list);
  for (size_t i = 0; i < list.size(); ++i) {
    RowItem* row = list[i];
    // The list runs bottom to top, so the previous entry is the row below. Each row starts with no
    // row above it, and the next turn of the loop fills that in.
    row->rowBelow = i ? list[i - 1] : nullptr;
    if (i) list[i - 1]->rowAbove = row;
    row->rowAbove = nullptr;
    row->chinRow = nullptr;
    for (SmartReference<Chin>& chin : row->chins)
      if (chin) chin->groupRow = nullptr;
    row->chins.clear();
    if (layerPane) layerPane->addChild(SmartReference<Control>(row));
    rows.push_back(SmartReference<RowItem>(row));
  }
  // Chins: an open group with members closes on the row of its innermost first member.
  auto opensBlock = [](const Layer* p_layer) {
    return p_layer->isGroup() && p_layer->parent && p_layer->groupExpanded && !p_layer->children.empty();
  };
  std::vector<RowItem*> open;
  // Walks from the top row down with the open groups on a stack, innermost last. If G holds H
  // first and H holds a first, both end at row a: H closes, then G, and a carries two chins with
  // the inner group's on top.
  for (size_t i = rows.size(); i-- > 0;) {
    RowItem* row = rows[i].get();
    if (opensBlock(row->layer)) open.push_back(row);
    while (!open.empty()) {
      RowItem* group = open.back();
      const Layer* last = group->layer->children.front().get();
      while (opensBlock(last)) last = last->children.front().get();
      if (row->layer != last) break;
      group->chinRow = row;
      SmartReference<Chin> chin(new Chin(group));
      if (layerPane) layerPane->addChild(SmartReference<Control>(chin.get()));
      row->chins.push_back(chin);
      open.pop_back();
    }
  }
  layoutRows(getQuad().width());
}

// Works out how tall the rows are together and hands the size to the pane. The chins of one row
// are all counted at the height of the first. A window 306 wide gives rows a list width of 287.
void NewLayerWindow::layoutRows(float p_width) {
  if (!layerPane) return;
  float height = 0;
  for (const SmartReference<RowItem>& row : rows)
    height += RowItem::kHeight + (row->chins.empty() ? 0.0f : float(row->chins.size()) * row->chins[0]->getQuad().height());
  layerPane->rowsHeight = height;
  layerPane->listWidth = std::max(0.0f, p_width - 19.0f);
  // The scroll box gives the pane its height (at least its own) and keeps the scroll position;
  // the pane then places the rows.
  if (scrollBox && layerPane->parentControl() == scrollBox.get()) {
    scrollBox->requestLayout();
  } else {
    const GUIQuad& at = layerPane->getQuad();
    layerPane->setQuad(GUIQuad::rect(at.left(), at.bottom(), at.left() + layerPane->listWidth, at.bottom() + height));
  }
}

// Coordinates grow upwards, so filling starts one unit below the pane's top edge and goes down
// from the last row to the first. Each chin lies directly under its row or under the chin before
// it.
void NewLayerWindow::placeRows(float p_paneHeight) {
  const float paneWidth = layerPane ? layerPane->listWidth : 0.0f;
  float y = p_paneHeight - 1;
  for (size_t i = rows.size(); i-- > 0;) {
    RowItem& row = *rows[i];
    y -= RowItem::kHeight;
    const float width = row.widthIn(std::max(0.0f, paneWidth));
    // The left edge is kept as it stands; only the width, the height and the vertical position are
    // set here.
    const float left = row.getQuad().left();
    row.setQuad(GUIQuad::rect(left, y, left + width, y + RowItem::kHeight));
    for (const SmartReference<Chin>& chin : row.chins) {
      y -= chin->getQuad().height();
      const GUIQuad& at = chin->getQuad();
      chin->setQuad(GUIQuad::rect(at.left(), y, at.right(), y + at.height()));
    }
  }
  // Chins take their group row's left edge and width.
  for (const SmartReference<RowItem>& row : rows) {
    row->chinQuads.clear();
    for (const SmartReference<Chin>& chin : row->chins) {
      if (chin->groupRow) {
        const GUIQuad& group = chin->groupRow->getQuad();
        const GUIQuad& at = chin->getQuad();
        chin->setQuad(GUIQuad::rect(group.left(), at.bottom(), group.right(), at.top()));
      }
      row->chinQuads.push_back(chin->getQuad());
    }
  }
}

// At the size 306 by 130 the content item runs from 3 to 303 and from 6 to 124, and the list is 37
// high. The lower limits turn a rectangle that is too small into an empty one instead of an
// inverted one. The rows are laid out last, with the new width.
void NewLayerWindow::setQuad(const GUIQuad& p_quad) {
  AutoWindow::setQuad(p_quad);
  // The single layout item (the main interface or the selector) fills the window inside its
  // margins; the list takes what the control rows above it leave.
  const float width = p_quad.width(), height = p_quad.height();
  if (items.size() == 1 && items[0]) {
    GUIQuad inner;
    inner.setRect(3, 6, std::max(3.0f, width - 3), std::max(6.0f, height - 6));
    items[0]->setQuad(inner);
  }
  // The control rows take the top 93 units; the list the rest.
  if (scrollBox && mainState) scrollBox->setQuad(GUIQuad::rect(0, 0, width, std::max(0.0f, height - 93)));
  layoutRows(width);
}

// One routine serves the acceptance test, the drop and the indicator, so that all three agree on
// where a drop lands. With p_testOnly set, no layer is moved. Without a payload, a project or a
// list it returns false.
bool NewLayerWindow::dropOnList(bool p_testOnly, bool p_drawIndicator) {
  SmartReference<DragPayload> payload = getDragPayload();
  if (!scrollBox || !layerPane || !payload || !project) return false;
  float px = 0, py = 0;
  getLastDragPoint(px, py);
  float bx = 0, by = 0;
  if (Control* parent = scrollBox->parentControl()) toRoot(parent, bx, by);
  const GUIQuad& box = scrollBox->getQuad();
  bx += box.left();
  by += box.bottom();
  const float lx = px - bx, ly = py - by, Hs = box.height();
  if (lx < 0 || lx > box.width() || ly < 0 || ly > Hs + 8) return false;
  // The target reaches 8 units above the scroll box, and the top zone is its uppermost 9 units: in
  // a box 300 high, heights 299 to 308 count as the top and anything lower as the bottom of the
  // list.
  const bool nearTop = Hs + 8 - ly <= 9;
  const bool isLayers = dynamic_cast<DragPayloadLayers*>(payload.get()) != nullptr;
  const std::vector<SmartReference<Layer>> dragged = draggedLayers(payload.get());
  bool accepted = false;
  if (!isLayers) {
    // Payloads other than layers are handled by the pane, and only in the top zone; it gets the
    // test flag as well.
    accepted = nearTop && layerPane->dropPayload(px, py, payload.get(), p_testOnly, true);
  } else if (!dragged.empty()) {
    accepted = true;
    if (!p_testOnly) {
      std::vector<SmartReference<Layer>> moved;
      // The root cannot be moved, and layers of another project are passed over.
      for (const SmartReference<Layer>& layer : dragged)
        if (layer && layer.get() != project->root.get() && layer->getProject() == project) moved.push_back(layer);
      if (!moved.empty()) {
        setPendingActionName(moved.size() == 1 ? "Move Layer" : "Move Layers");
        // Highest tree position first; either way the layers keep their order among themselves.
        std::vector<std::pair<int, SmartReference<Layer>>> order;
        // Positions are all taken before the first insertion, since each insertion shifts them.
        for (const SmartReference<Layer>& layer : moved) order.emplace_back(layerTreePosition(project->root.get(), layer.get()), layer);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        Layer& root = *project->root;
        if (!nearTop) {
          for (auto& [position, layer] : order) root.insertChild(layer, &root);
        } else {
          // Runs the order backwards: layers at positions 2 and 5 go in as 2, 5 here and as 5, 2
          // in the branch above.
          for (auto it = order.rbegin(); it != order.rend(); ++it) root.insertChild(it->second, nullptr);
        }
        // Layers that left the project leave the selection.
        for (size_t k = project->selection.size(); k-- > 0;)
          if (!project->selection[k] || project->selection[k]->getProject() != project)
            project->deselectLayer(project->selection[k].get());
      }
      refresh();
    }
  }
  if (p_drawIndicator && accepted) {
    const ThemeColor& accent = themeColorAccent();
    // The line is drawn at the box's top edge for the top zone. Otherwise it goes under the lowest
    // row, which is the first in the list, or at the box's bottom edge when there are no rows.
    float y = by + Hs;
    if (!nearTop) {
      y = by;
      if (!rows.empty()) {
        float rx = 0, ry = 0;
        toRoot(layerPane.get(), rx, ry);
        y = ry + rows.front()->getQuad().bottom();
      }
    }
    // The overlay is drawn in this window's parent space.
    float ox = 0, oy = 0;
    if (parent) toRoot(parent, ox, oy);
    GUIDraw::addLine(bx + 29 - ox, y - oy, bx + box.width() - 10 - ox, y - oy, 3.0f, accent.r, accent.g, accent.b, 1.0f);
    GUIDraw::flush();
  }
  return accepted;
}

bool NewLayerWindow::acceptsDrop(float, float, SmartReference<DragPayload>) { return dropOnList(true, false); }

bool NewLayerWindow::drop(float, float, SmartReference<DragPayload>) { return dropOnList(false, false); }

void NewLayerWindow::drawOverlay() {
  AutoWindow::drawOverlay();
  SmartReference<Control> target = getDropTarget();
  if (!getDragPayload() || target.get() != this || rows.empty()) return;
  // Test only, so drawing the indicator does not perform the drop.
  dropOnList(true, true);
}

// The row calls this with p_release telling the two halves of a click apart. Ctrl takes precedence
// over Shift: it adds an unselected layer, and removes a selected one only on release. Shift
// extends the selection, and a plain click replaces it.
void NewLayerWindow::selectRow(RowItem* p_row, bool p_release) {
  if (!project || !p_row || !p_row->layer) return;
  Layer* layer = p_row->layer;
  auto selected = [&](const Layer* p_layer) {
    return std::any_of(project->selection.begin(), project->selection.end(),
                       [&](const SmartReference<Layer>& p_item) { return p_item.get() == p_layer; });
  };
  if (!shiftHeld && !ctrlHeld) {
    // Pressing on a selected row leaves the selection whole, because the press may start a drag
    // that carries all of it; the release then reduces it to this layer.
    if (selected(layer) && !p_release) return;
    project->clearSelection();
  }
  if (!ctrlHeld) {
    if (project->selection.empty()) {
      project->selectLayer(layer);
    } else if (shiftHeld) {
      Layer* anchor = project->firstSelected();
      bool seenAnchor = false, seenClicked = false, inRange = false;
      // Selects from whichever of the two rows comes first in the list up to the other, so it
      // works in both directions. If both are the same row, the loop ends there after selecting
      // it.
      for (const SmartReference<RowItem>& row : rows) {
        const bool isAnchor = row->layer == anchor, isClicked = row->layer == layer;
        if (isAnchor || isClicked) inRange = true;
        if (inRange) project->selectLayer(row->layer);
        seenAnchor |= isAnchor;
        seenClicked |= isClicked;
        if (seenAnchor && seenClicked) break;
      }
    }
  } else if (!selected(layer)) {
    project->selectLayer(layer);
  } else if (p_release) {
    project->deselectLayer(layer);
  }
  // Sorted before refresh, which takes opacity and blend mode from the first selected layer.
  project->sortSelection();
  // The Layer Settings window shows the one selected layer's effect (its undo label naming the
  // layer) or none.
  if (LayerEffectWindow* settings = findLayerSettingsWindow()) settings->followSelection();
  // The tool bar offers the tools of what is now selected.
  ToolBar::toolsChanged = true;
  refresh();
}

// ---- channel, blending and opacity

std::vector<std::string> NewLayerWindow::channelLabels(uint32_t p_mask) {
  std::vector<std::string> labels;
  for (int channel : kChannelOrder)
    if (channel != 0 && (p_mask >> channel & 1u)) labels.push_back(kChannelNames[channel]);
  return labels;
}

void NewLayerWindow::fillChannelList() {
  if (!project || !channelList) return;
  const uint32_t mask = project->channelMask & 0xffffffu;
  if (!mask) {
    // Checked so that the single entry is not put in again on each frame. Resetting the hash below
    // makes the list refill as soon as a channel appears.
    if (channelItems.size() != 1 || channelItems[0] != kNoMaps) {
      channelList->clear();
      channelList->addItem(kNoMaps, nullptr);
      channelList->selectIndex(0, false);
      channelItems = {kNoMaps};
    }
    channelList->setEnabled(false);
    selectedChannel = kNoMaps;
    channelListHash = kFnvBasis;
    return;
  }
  uint64_t hash = kFnvBasis;
  const uint32_t activeForSelection = uint32_t(project->activeChannelForSelection());
  const uint32_t active = uint32_t(project->activeChannel);
  const uint64_t options = project->mapOptionsHashAll();
  // Mixes the low bytes, lowest first, multiplying before the exclusive or. That is the opposite
  // order to hashBytes, which does no harm as this hash is compared only with its own earlier
  // values.
  auto mix = [&](uint64_t p_value, int p_bytes) {
    for (int b = 0; b < p_bytes; ++b) {
      hash *= kFnvPrime;
      hash ^= (p_value >> (8 * b)) & 0xffu;
    }
  };
  mix(mask, 4);
  mix(options, 8);
  mix(activeForSelection, 4);
  mix(active, 4);
  if (hash == channelListHash) return;
  channelListHash = hash;
  channelList->clear();
  channelList->setEnabled(true);
  channelItems = channelLabels(mask);
  // Each channel shows its output map, or a placeholder while the project has none.
  static SmartReference<TextureResource> placeholder = loadControlImageClamped("animationdeleteallkeyframes.tga");
  for (const std::string& label : channelItems) {
    const int c = channelIndexByName(label);
    const SmartReference<BufferPool::Buffer>& output = project->channelThumbnails[c];
    channelList->addItem(label.c_str(), output && output->texture ? output->texture : placeholder);
  }
  const int channel = project->activeChannel;
  const std::string name = channel >= 0 && channel < kLayerChannels ? kChannelNames[channel] : "None";
  // An active channel that the list does not offer, such as Mask, leaves the list without a
  // selected name.
  selectedChannel = std::find(channelItems.begin(), channelItems.end(), name) != channelItems.end() ? name : "";
  if (!selectedChannel.empty()) channelList->selectName(selectedChannel.c_str(), false);
}

void NewLayerWindow::selectChannel(const std::string& p_label) {
  if (!project) return;
  const int channel = channelIndexByName(p_label);
  if (channel < 0) return;
  project->setActiveChannel(channel);
  layout();
}

// A group gets mode 14 ahead of the others, and the normal channel has only modes 1 and 3, so a
// group on that channel offers 14, 1, 3.
std::vector<std::string> NewLayerWindow::offeredBlendModes(int p_channel, bool p_group) {
  std::vector<std::string> items;
  if (p_group) items.push_back(blendModeName(14));
  const std::vector<int> modes =
      p_channel == 1 ? std::vector<int>{1, 3} : std::vector<int>{0, 2, 5, 6, 7, 8, 9, 10, 11, 12};
  for (int mode : modes) items.push_back(blendModeName(mode));
  return items;
}

// The items are refilled when the channel or the first selected layer changes, and the shown name
// when the layer's mode differs from it. Mode 15 means no mode and covers a missing layer or a
// channel out of range.
void NewLayerWindow::syncBlendList() {
  if (!project) return;
  const int c = project->activeChannelForEditing();
  Layer* first = project->firstSelected();
  if (c != blendListChannel || first != blendListLayer) {
    blendListLayer = first;
    blendItems = offeredBlendModes(c, first && first->isGroup());
    blendListChannel = c;
    if (blendList) {
      blendList->clear();
      for (const std::string& item : blendItems) blendList->addLabel(item.c_str());
    }
    // Forgetting the name makes the comparison below select it again in the refilled list.
    selectedBlend.clear();
  }
  const int mode = first && c >= 0 && c < kLayerChannels ? first->blendMode[c] : 15;
  if (blendModeFromName(selectedBlend) != mode) {
    selectedBlend = mode == 15 ? "" : blendModeName(mode);
    // A mode that is not offered for this channel leaves the list without a selection; the layer
    // keeps it.
    if (std::find(blendItems.begin(), blendItems.end(), selectedBlend) == blendItems.end()) selectedBlend.clear();
    if (blendList) {
      if (selectedBlend.empty())
        blendList->clearSelection();
      else
        blendList->selectName(selectedBlend.c_str(), false);
    }
  }
}

void NewLayerWindow::setBlendMode(const std::string& p_label) {
  if (!project) return;
  const int mode = blendModeFromName(p_label);
  Layer* first = project->firstSelected();
  // The channel the list shows (the Mask channel while a layer edits its mask stack), so that
  // the chosen mode is the one the list then keeps showing.
  const int c = project->activeChannelForEditing();
  if (first && mode != 15 && c >= 0 && c < kLayerChannels) first->blendMode[c] = mode;
  refresh();
}

// Takes the number at the start of the text and ignores what follows: "50%" gives 50, "12.7" gives
// 12 and "150" gives 100. The limits are applied before the cast, so a huge number cannot overflow
// the integer.
void NewLayerWindow::applyOpacityText(const std::string& p_text) {
  char* end = nullptr;
  const double value = std::strtod(p_text.c_str(), &end);
  if (end == p_text.c_str() || !std::isfinite(value)) {
    // Not a number: the layer keeps its opacity and the box shows it again.
    if (opacityBox) opacityBox->setText(std::to_string(opacityPercent).c_str());
    return;
  }
  opacityPercent = int(std::max(0.0, std::min(100.0, value)));
  applyOpacity();
}

void NewLayerWindow::applyOpacity() {
  if (!project) return;
  Layer* layer = project->firstSelected();
  if (!layer) return;
  const int c = project->activeChannelForSelection();
  opacityPercent = std::max(0, std::min(100, opacityPercent));
  if (opacityBox) opacityBox->setText(std::to_string(opacityPercent).c_str());
  const float v = std::max(0.0f, std::min(1.0f, float(opacityPercent) * 0.01f));
  // The mask channel stands alone: its opacity is not spread to the others, and the loop below
  // starts at 1 so that a linked change does not touch it.
  if (c == 0) {
    layer->channelOpacity[0] = v;
    return;
  }
  layer->channelOpacity[c] = v;
  if (opacityLinkMode == 1)
    for (int i = 1; i < kLayerChannels; ++i) layer->channelOpacity[i] = v;
}

void NewLayerWindow::setOpacityLinkMode(int p_state) {
  // Without a selected layer neither the mode nor the toggle changes.
  if (p_state == opacityLinkMode || !hasLayerSelected(project)) return;
  // Switching the mode changes no opacity by itself; the channels are brought together the next
  // time applyOpacity runs.
  opacityLinkMode = p_state;
  if (linkToggle)
    setLinkImage(*linkToggle, opacityLinkMode);
  refresh();
}

}  // namespace orvo
