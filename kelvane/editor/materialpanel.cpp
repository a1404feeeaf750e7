// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "editor/materialpanel.h"

#include <string>

#include "editor/matfieldcontrols.h"
#include "editor/materialpalette.h"
#include "editor/materialpaletteselection.h"
#include "editor/srcustompanel.h"
#include "gui/contextmenu.h"
#include "gui/menu.h"
#include "gui/textlayout.h"
#include "material/materialanimator.h"
#include "material/materialevents.h"
#include "material/materialgui.h"
#include "material/materialresource.h"
#include "material/subroutineslots.h"

namespace orvo {

namespace {

// Builds a material's panel: a drawer per slot, whose content window is filled by the slot's
// subroutine and whose header list picks that subroutine. The panel state hangs on the material,
// and the callbacks look it up there. Picking an item swaps that slot's content alone, while a
// rebuild empties the window and places everything anew. Drawer states are kept per slot outside
// the panel, so they outlast a rebuild and are shared by all materials. Other code reaches the
// panel through the hooks set at the end.
constexpr int32_t kMergeSlot = 15;

// Indexed by slot; slots 14 and 15 start closed.
bool s_slotOpen[16] = {true, true, true, true, true, true, true, true, true, true, true, true, true, true, false, false};

// The list shows the label (or "-") and is as wide as it.
void showInList(ListBox& r_list, const char* p_label) {
  r_list.setText(p_label);
  // A label measured at 40 gives a list 61 wide.
  r_list.setFixedWidth(measureTextWidth(r_list.getTextStyle(), p_label) + 17.0f + 4.0f);
  // The drawer places its header at the title row's right end at the header's own size.
  float w = 0.0f, h = 0.0f;
  bool stretchX = false, stretchY = false;
  r_list.getLayoutSize(w, h, stretchX, stretchY);
  r_list.setQuad(GUIQuad::rect(0.0f, 0.0f, w, h));
  // The drawer gets the quad it already has, only to make it place the resized header again.
  if (Control* drawer = r_list.parentControl()) drawer->setQuad(drawer->getQuad());
}

// A slot's paste item is the palette's paste of that slot: its undo label, the copying project's
// folder searched for the pasted texture paths, the swatch and the panel shown again.
void pasteSlotFromMenu(int32_t p_slot) {
  MaterialResource* selected = paletteSelectedMaterial();
  if (!selected) return;
  MaterialPalette* palette = activeMaterialPalette();
  if (palette && palette->getSelectedMaterial().get() == selected) {
    palette->pasteSlotSettings(p_slot);
    return;
  }
  // Without a palette showing the material nothing else refreshes the panel, so it is rebuilt
  // here.
  if (materialPalettePasteSlot(selected, p_slot)) rebuildMaterialPanel(*selected);
}

// The rows act on the palette's selected material (the material whose panel is shown).
ContextMenu* slotMenu(int32_t p_slot) {
  ContextMenu* menu = new ContextMenu;
  if (p_slot == kMergeSlot) {
    const int paste = menu->addItem("Paste Texture Settings", [](Control*) { pasteSlotFromMenu(kMergeSlot); });
    const bool canPaste = canPasteSlot(kMergeSlot);
    menu->setItemEnabledCheck(paste, [canPaste](int) { return canPaste; });
    return menu;
  }
  const std::string name = slotDisplayName(p_slot);
  // The copy holds the whole material, whichever slot's menu it came from; the slot is picked out
  // at paste time.
  menu->addItem(("Copy " + name + " Data").c_str(), [](Control*) { copyMaterialToClipboard(paletteSelectedMaterial()); });
  const int paste = menu->addItem(("Paste " + name + " Data").c_str(), [p_slot](Control*) { pasteSlotFromMenu(p_slot); });
  // Read once, as the menu opens: the check runs every frame the menu is drawn, and decoding a
  // copied material each time made the open menu crawl.
  const bool canPaste = canPasteSlot(p_slot);
  menu->setItemEnabledCheck(paste, [canPaste](int) { return canPaste; });
  return menu;
}

void attachMenu(Drawer& r_drawer, int32_t p_slot) {
  // The menu is made on each request, so its paste item reflects the clipboard of that moment.
  r_drawer.contextMenuProvider.set([p_slot](float, float, const Input&) -> ContextMenu* { return slotMenu(p_slot); });
}

// The user picked an item of slot p_slot's list.
void onSlotChosen(MaterialResource* p_material, int32_t p_slot) {
  MaterialPanelState* state = materialPanelState(*p_material);
  if (!state) return;
  MaterialPanelState::SlotPanel& record = state->slots[p_slot];
  if (!record.list) return;
  const std::string label = record.list->selectedLabel();
  const bool none = label.empty() || label == "None";
  showInList(*record.list, none ? "-" : label.c_str());
  record.drawer->setEnabled(!none);
  // Read before setSubroutine replaces the slot's subroutine; afterwards an empty slot could not
  // be told from a filled one.
  const bool wasEmpty = !p_material->getSubroutine(p_slot);
  bool changed = false;
  p_material->setSubroutine(none ? "" : label.c_str(), p_slot, changed, true);
  if (changed) {
    record.content->clear();
    SmartReference<MaterialSubroutine> now = p_material->getSubroutine(p_slot);
    if (now) now->placeGUI(*record.content);
    record.content->layout();
    // Only a slot that was empty springs open. Swapping one subroutine for another leaves a drawer
    // the user has closed as it is.
    if (wasEmpty && now) record.drawer->setOpen(true);
    if (!now) record.drawer->setOpen(false);
    if (state->window) state->window->layout();
    postMaterialChange(p_material, 1u << p_slot, false, true, false);
  }
  if (MaterialAnimator* animator = p_material->getAnimator()) animator->verifyActiveSubRoutines();
}

void openSlotDrawerHook(MaterialResource& r_material, int32_t p_slot, bool p_open) {
  if (p_slot < 0 || p_slot > kMergeSlot) return;
  // Recorded even when the material has no panel, so that the next panel built opens the drawer. A
  // close is only recorded; a drawer already on show stays as it is.
  setSlotDrawerOpen(p_slot, p_open);
  if (!p_open) return;
  if (MaterialPanelState* state = materialPanelState(r_material))
    if (state->slots[p_slot].drawer) state->slots[p_slot].drawer->setOpen(true);
}

}  // namespace

MaterialPanelState::~MaterialPanelState() {
  // The material goes, or its panel is built again (which selects it again).
  materialPaletteForget(slots[0].material);
  // The controls are counted and may outlive this state, while their callbacks hold plain pointers
  // to the material and the drawer; the callbacks are therefore cut here.
  for (SlotPanel& record : slots) {
    if (record.list) record.list->onChange = nullptr;
    if (record.drawer) {
      record.drawer->onToggle = nullptr;
      record.drawer->contextMenuProvider.reset();
    }
  }
}

// A slot outside 0 to 15 reads as closed, and the setter below ignores it.
bool slotDrawerOpen(int32_t p_slot) { return p_slot >= 0 && p_slot <= kMergeSlot && s_slotOpen[p_slot]; }

void setSlotDrawerOpen(int32_t p_slot, bool p_open) {
  if (p_slot >= 0 && p_slot <= kMergeSlot) s_slotOpen[p_slot] = p_open;
}

MaterialPanelState* materialPanelState(MaterialResource& r_material) {
  // Null when the material has no panel state or one of another type; callers must check.
  return dynamic_cast<MaterialPanelState*>(r_material.panelState());
}

bool canPasteSlot(int32_t p_slot) {
  std::string text;
  if (!clipboardMaterialText(text)) return false;
  if (p_slot == kMergeSlot) return true;
  const char* identifier = slotIdentifier(p_slot);
  // A plain search through the whole text, not a parse: it only decides whether the menu item is
  // enabled, and the paste splits the text itself.
  return identifier && text.find(identifier) != std::string::npos;
}

void placeMaterialPanel(MaterialResource& r_material, AutoWindow& r_window) {
  SmartReference<MaterialPanelState> state(new MaterialPanelState);
  state->window = SmartReference<AutoWindow>(&r_window);
  r_material.setPanelState(SmartReference<SmartReferenceObject>(state.get()));
  // Must follow setPanelState: when that call destroys the previous state, its destructor makes
  // the palette selection forget this same material.
  setPaletteSelectedMaterial(&r_material);
  // The callbacks take a plain pointer. A counted one would close a ring from material to state to
  // list to callback and keep the material alive.
  MaterialResource* material = &r_material;

  // Slot 15 comes first in the window and only when it holds a subroutine. It has no list, which
  // is why code walking the slots checks for null.
  if (SmartReference<MaterialSubroutine> merge = r_material.getSubroutine(kMergeSlot)) {
    MaterialPanelState::SlotPanel& record = state->slots[kMergeSlot];
    record = {material, kMergeSlot, new AutoWindow, new Drawer("Texture"), nullptr};
    record.drawer->setContent(SmartReference<AutoWindow>(record.content.get()));
    merge->placeGUI(*record.content);
    record.content->layout();
    record.drawer->setOpen(slotDrawerOpen(kMergeSlot));
    Drawer* drawer = record.drawer.get();
    record.drawer->onToggle = [drawer]() { setSlotDrawerOpen(kMergeSlot, drawer->isOpen()); };
    attachMenu(*record.drawer, kMergeSlot);
    r_window.add(SmartReference<Control>(record.drawer.get()));
    r_window.addRowBreaks(1);
  }

  for (int32_t slot = 0; slot < kMergeSlot; ++slot) {
    MaterialPanelState::SlotPanel& record = state->slots[slot];
    const std::string title = std::string(slotDisplayName(slot)) + ":";
    record = {material, slot, new AutoWindow, new Drawer(title.c_str()), new ListBox};
    record.drawer->setContent(SmartReference<AutoWindow>(record.content.get()));
    ListBox& list = *record.list;
    list.setHeight(14.0f);
    list.setMenuButtonStyle();
    // "None" has to stay the first entry: an empty slot selects index 0, and onSlotChosen compares
    // with this very label.
    list.addLabel("None");
    list.menu()->addSeparator();
    for (uint32_t choice = 0; choice < SUBROUTINE_CHOICES_PER_SLOT; ++choice) {
      const char* label = slotChoiceLabel(slot, choice);
      // Choices without a label, or with one starting with an underscore, are not offered.
      if (label && label[0] != '_') list.addLabel(label);
    }
    record.drawer->setHeader(SmartReference<Control>(record.list.get()));
    if (SmartReference<MaterialSubroutine> sub = r_material.getSubroutine(slot)) {
      sub->placeGUI(*record.content);
      const std::string name = sub->getDisplayName();
      list.selectName(name.c_str(), false);
      showInList(list, name.c_str());
      record.drawer->setOpen(slotDrawerOpen(slot));
    } else {
      list.selectIndex(0, false);
      showInList(list, "-");
      record.drawer->setOpen(false);
      record.drawer->setEnabled(false);
    }
    // Set after the first selection is made, so that filling the list cannot run onSlotChosen.
    list.onChange = [material, slot](Control*) { onSlotChosen(material, slot); };
    Drawer* drawer = record.drawer.get();
    // Also set late: closing an empty slot's drawer above is then not recorded as the user's
    // choice, and the slot's remembered state still holds for the next material.
    record.drawer->onToggle = [drawer, slot]() { setSlotDrawerOpen(slot, drawer->isOpen()); };
    record.content->layout();
    attachMenu(*record.drawer, slot);
    r_window.add(SmartReference<Control>(record.drawer.get()));
    r_window.addRowBreaks(1);
  }
  r_window.layout();
}

void rebuildMaterialPanel(MaterialResource& r_material) {
  MaterialPanelState* state = materialPanelState(r_material);
  if (!state || !state->window) return;
  // A counted copy, because placeMaterialPanel replaces the state that holds the window; after
  // that call the state pointer may no longer be used.
  SmartReference<AutoWindow> window = state->window;
  window->clear();
  placeMaterialPanel(r_material, *window);
}

// Until this has run, the material code's hooks do not lead to the functions of this panel.
void installMaterialPanels() {
  MaterialGuiHooks& hooks = materialGuiHooks();
  hooks.placeField = placeMatField;
  hooks.enableField = enableMatField;
  hooks.placeMaterial = placeMaterialPanel;
  hooks.openSlotDrawer = openSlotDrawerHook;
  hooks.placeCustom = placeCustomPanel;
  hooks.customReloaded = rebuildCustomParameters;
}

}  // namespace orvo
