/*
 * Builds the context menu of a layer row and carries out the entries that take more than one call
 * on the project. layerRowContextMenu first settles the selection, then reads it, the clipboard
 * and the zone under the pointer once, to decide which entries exist and which are greyed. The
 * actions run later on captured values, and those that change rows refresh the Layers window
 * afterwards. Smart material and smart mask entries go through a table of hooks. Throughout, type
 * tag 0 stands for a group, a layer without a content effect.
 */
#include "layerui/layerrowmenu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "core/log.h"
#include "cpr/render.h"
#include "gui/contextmenu.h"
#include "gui/input.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerclipboard.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/layertypecatalogue.h"
#include "layers/paintlayercontent.h"
#include "layerui/layereffectwindow.h"
#include "layerui/newlayerwindow.h"
#include "layerui/rowdropzone.h"
#include "layerui/rowitem.h"
#include "layerui/smartassetmenu.h"

namespace orvo {

namespace {

// The blend mode value that "Make Pass-Through Blend" writes to a group's channels and that a
// conversion to a content layer takes out again.
constexpr int kPassThrough = 14;
// The position in this table is the colour tag stored in the layer, so reordering the names would
// change what saved tags mean.
const char* const kColorNames[8] = {"Gray", "Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Purple"};

bool isSelected(const LayerProject& p_project, const Layer* p_layer) {
  return std::any_of(p_project.selection.begin(), p_project.selection.end(),
                     [&](const SmartReference<Layer>& p_item) { return p_item.get() == p_layer; });
}

// A null layer and a group both give 0, so callers can compare tags without testing for either
// first.
uint32_t contentTag(const Layer* p_layer) {
  return p_layer && p_layer->contentEffect ? p_layer->contentEffect->typeTag() : 0u;
}

// Greys the entry when p_enabled is false and leaves it alone otherwise. The answer is fixed when
// the menu is built and is not worked out again while it is open.
void disable(Menu& r_menu, int p_index, bool p_enabled) {
  if (!p_enabled) r_menu.setItemEnabledCheck(p_index, [](int) { return false; });
}

// The three catalogue submenus, each entry running the action with its tag.
void addCatalogue(Menu& r_menu, const std::function<void(uint32_t)>& p_action,
                  const std::function<bool(uint32_t)>& p_enabled) {
  // An empty p_enabled leaves the entries enabled. Each action holds its own copy of p_action and
  // the tag, because it runs after this function and its loop variables are gone.
  for (const LayerTypeCategory& category : {adjustmentLayerTypes(), processorLayerTypes(), proceduralLayerTypes()}) {
    Menu* sub = r_menu.addSubmenu(category.name.c_str());
    for (const LayerTypeCategory::Entry& entry : category.entries) {
      const uint32_t tag = entry.tag;
      const int index = sub->addItem(entry.name.c_str(), [p_action, tag](Control*) { p_action(tag); });
      if (p_enabled) disable(*sub, index, p_enabled(tag));
    }
  }
}

bool haveGpu(const char* p_what) {
  if (cpr::Render::isInitialized()) return true;
  logError("%s failed: no GPU device to render the result", p_what);
  return false;
}

}  // namespace

LayerRowMenuHooks& layerRowMenuHooks() {
  // Filled on first use, then shared: callers get a reference to the one table, so a hook set
  // through it is seen by later menus.
  static LayerRowMenuHooks hooks = [] {
    LayerRowMenuHooks made;
    installSmartAssetMenuHooks(made);
    return made;
  }();
  return hooks;
}

// Converts to the content type p_tag, or to a group when p_tag is 0. It works on a copy of the
// selection, so the loop does not depend on the project's list staying unchanged.
void convertSelectedLayers(LayerProject& r_project, uint32_t p_tag) {
  const std::vector<SmartReference<Layer>> selection = r_project.selection;
  // Nothing to convert (every selected layer already of the type) names no step.
  const bool converts = std::any_of(selection.begin(), selection.end(), [p_tag](const SmartReference<Layer>& p_layer) {
    // For a content type, a layer of another type counts, groups included; for a group, any layer
    // that is not one yet.
    return p_layer && !p_layer->isRoot() && (p_tag ? p_layer->contentTypeTag() != p_tag : !p_layer->isGroup());
  });
  if (!converts) return;
  setPendingActionNameIfNone("Convert Layer");
  for (const SmartReference<Layer>& held : selection) {
    Layer* layer = held.get();
    if (!layer || layer->isRoot()) continue;
    if (p_tag) {
      // A layer that already is of the type keeps its content: a new effect would drop what
      // was painted or set in it (the entry is offered for a selection of mixed types).
      if (layer->contentTypeTag() == p_tag) continue;
      SmartReference<Effect> effect = createEffect(p_tag, layer);
      // With no effect created the layer is left as it was, as nothing has been changed up to
      // here.
      if (!effect) continue;
      // Must be read before setContentEffect, because having a content effect is what stops the
      // layer from being a group.
      const bool wasGroup = layer->isGroup();
      layer->setContentEffect(effect);
      effect->updateMaskState();
      if (wasGroup) {
        // Pass-through is replaced when a group becomes a content layer: by mode 1 in channel 1
        // and mode 0 in the others. Modes 14, 14, 3 in the first three channels become 0, 1, 3; a
        // mode other than pass-through is kept.
        for (int c = 0; c < kLayerChannels; ++c)
          if (layer->blendMode[c] == kPassThrough) layer->blendMode[c] = c == 1 ? 1 : 0;
        // An open group becomes a layer with its masks unfolded, so the row stays open under the
        // other flag. The group branch below moves the flag back the opposite way.
        if (layer->groupExpanded) {
          layer->groupExpanded = false;
          layer->masksExpanded = true;
        }
      }
      layer->maskMode = false;
    } else {
      if (layer->isGroup()) continue;
      layer->setContentEffect(nullptr);
      // A layer that was showing its mask only leaves that mode; its two expansion flags stay as
      // they are.
      if (layer->maskMode) {
        layer->maskMode = false;
      } else {
        layer->groupExpanded = layer->masksExpanded;
        layer->masksExpanded = false;
      }
    }
  }
  // Requests thumbnails for all 24 channel bits and marks the project changed; validate() comes
  // last so that it sees the finished conversion.
  r_project.pendingLayerThumbnails |= 0xffffffu;
  r_project.dirty = true;
  r_project.validate();
}

// Null when the selection cannot be merged, there is no device or the merge yields nothing. The
// pointer returned is not counted, so a caller that keeps it must take its own reference.
Layer* mergeSelectionSafely(LayerProject& r_project) {
  if (!canMergeSelection(&r_project)) return nullptr;
  // The merge groups the selection before it renders; without a device nothing may move.
  if (!haveGpu("merge")) return nullptr;
  SmartReference<Layer> result = mergeSelectedLayers(r_project);
  if (!result) return nullptr;
  // The name is set first, since makeLayerNameUnique works on the name the layer has.
  result->name = "Merge Result";
  makeLayerNameUnique(*result);
  return result.get();
}

bool rasterizeSafely(LayerProject& r_project, Layer* p_layer, bool p_withChildren) {
  if (!p_layer || !haveGpu("merge")) return false;
  return bool(r_project.rasterizeLayer(p_layer, p_withChildren));
}

// Acts on the first selected layer and returns before naming a step when its content is not paint.
void clearPaintContents(LayerProject& r_project) {
  Layer* layer = r_project.firstSelected();
  PaintLayerContent* paint = layer ? asPaintEffect(layer->contentEffect.get()) : nullptr;
  if (!paint) return;
  setPendingActionNameIfNone("Clear Layer Contents");
  paint->clearAllChannels();
  r_project.pendingLayerThumbnails |= 0xffffffu;
  r_project.dirty = true;
  r_project.requestRecomposite(true, "Clear Layer Contents");
}

void resetLayerToolSettings(LayerProject& r_project) {
  Layer* layer = r_project.firstSelected();
  if (contentTag(layer) != effectTag("PINT")) return;
  if (PaintLayerContent* paint = asPaintEffect(layer->contentEffect.get())) paint->resetToolSettings();
  const LayerRowMenuHooks& hooks = layerRowMenuHooks();
  // The tool editors read their values again after the reset; a hook that is not installed is
  // skipped.
  if (hooks.reloadBrushEditor) hooks.reloadBrushEditor();
  if (hooks.refreshGradientEditor) hooks.refreshGradientEditor();
  if (hooks.rereadFloodFillTool) hooks.rereadFloodFillTool();
  // Calls rebuild() directly: the effect is the same object as before, so followSelection would
  // see no change and leave the old values on show.
  if (LayerEffectWindow* settings = findLayerSettingsWindow()) {
    settings->mEffect = currentProjectEffect();
    settings->rebuild();
  }
  setPendingActionNameIfNone("Reset Layer Tool Settings");
}

// Returns null without a current project or when the row has no layer. The point is in root space.
ContextMenu* layerRowContextMenu(RowItem& r_row, float p_x, float p_y, const Input& p_input) {
  LayerProject* project = currentProject();
  if (!project || !r_row.layer) return nullptr;
  // Counted, so the clicked layer outlives its row: entries that capture L may run after the list
  // has been rebuilt.
  SmartReference<Layer> L(r_row.layer);
  float ox = 0.0f, oy = 0.0f;
  Control::toRoot(&r_row, ox, oy);
  // The zone test wants a point relative to the row. With the row's origin at 100, 60, a click at
  // 120, 75 is tested as 20, 15.
  const uint32_t zone = rowDropZoneAt(r_row, p_x - ox, p_y - oy);
  // A click on an unselected row selects it first; a click inside a multiple selection keeps that
  // selection, so the entries can act on all of it.
  if (project->selection.empty() || !isSelected(*project, L.get())) {
    if (r_row.onSelect) {
      r_row.onSelect(&r_row, true, p_input);
    } else {
      project->clearSelection();
      project->selectLayer(L.get());
    }
  }
  // The menu acts on the selection as it is now.
  const size_t count = project->selection.size();
  // Set only when exactly one layer is selected; entries that make sense for a single layer depend
  // on it.
  Layer* L1 = count == 1 ? project->selection.front().get() : nullptr;
  // The mask thumbnail counts as a thumbnail too, so overMask implies overThumb.
  const bool overThumb = zone & (ZONE_CONTENT_THUMB | ZONE_MASK_THUMB);
  const bool overMask = zone & ZONE_MASK_THUMB;
  auto refresh = []() { refreshLayersWindow(); };

  ContextMenu* menu = new ContextMenu();
  menu->addItem("Delete", [project, refresh](Control*) {
    project->deleteSelection();
    refresh();
  });
  menu->addItem("Duplicate", [project, refresh](Control*) {
    // Named before the change and only if no name is pending, so a name set earlier by an
    // enclosing action wins.
    setPendingActionNameIfNone("Duplicate Layer");
    project->duplicateSelection();
    project->pendingLayerThumbnails |= 0xffffffu;
    refresh();
  });
  menu->addItem("Group Selected", [project, refresh](Control*) {
    setPendingActionNameIfNone("Add Group");
    project->addGroup(true);
    refresh();
  });
  const int ungroup = menu->addItem("Ungroup", [project, refresh](Control*) {
    setPendingActionNameIfNone("Ungroup");
    project->ungroup();
    refresh();
  });
  // Offered for a single selected group; a multiple selection greys it even when it holds groups.
  disable(*menu, ungroup, L1 && L1->isGroup());
  menu->addSeparator();

  // Over the mask thumbnail the copy entry takes the mask stack, elsewhere the layers. Greyed when
  // the clicked layer has no mask to copy.
  if (overMask) {
    const int copyMask = menu->addItem("Copy Mask Stack", [L](Control*) { copyMaskStack(L.get()); });
    disable(*menu, copyMask, L->maskBaseEffect && !L->masks.empty());
  } else {
    const char* label = count >= 2 ? "Copy Layers" : L->contentEffect ? "Copy Layer" : "Copy Group";
    menu->addItem(label, [project, L](Control*) { copyLayers(*project, L.get()); });
  }
  const int copySettings = menu->addItem("Copy Layer Settings", [L](Control*) { copyLayerSettings(L.get()); });
  disable(*menu, copySettings, bool(L->contentEffect));
  // The clipboard's header fields choose the label: a count of 3 reads "Paste Layers", a count of
  // 1 with first type 0 "Paste Group", and 1 with another type "Paste Layer". When either field is
  // missing, the entry reads "Paste Layer" and is greyed.
  uint32_t pasteCount = 1, pasteFirst = 1;
  const bool haveLayers = clipboardMetaField("Layers", "count", pasteCount) &&
                          clipboardMetaField("Layers", "first", pasteFirst);
  const char* pasteLabel = !haveLayers ? "Paste Layer" : pasteCount >= 2 ? "Paste Layers" : pasteFirst == 0 ? "Paste Group" : "Paste Layer";
  const int paste = menu->addItem(pasteLabel, [project, L, refresh](Control*) {
    pasteLayers(*project, L.get());
    refresh();
  });
  disable(*menu, paste, haveLayers);
  uint32_t settingsType = 0xffffffffu;
  const bool haveSettings = clipboardMetaField("Layer-Contents", "type", settingsType);
  const int pasteSettings = menu->addItem("Paste Layer Settings", [L, refresh](Control*) {
    pasteLayerSettings(L.get());
    refresh();
  });
  // Settings fit only a layer of the type they were copied from, so the clicked layer's tag has to
  // match.
  disable(*menu, pasteSettings, haveSettings && settingsType == contentTag(L.get()));
  // Receives the mask count, which is not needed: finding the field at all tells that a mask stack
  // is there.
  uint32_t unused = 0;
  const int pasteMask = menu->addItem("Paste Mask Stack", [L, refresh](Control*) {
    pasteMaskStack(L.get());
    refresh();
  });
  disable(*menu, pasteMask, clipboardMetaField("Layer-Mask", "count", unused));
  menu->addSeparator();

  const int rasterize = menu->addItem("Rasterize", [project, refresh](Control*) {
    // The target is looked up when the entry is chosen and is the first selected layer, which need
    // not be the clicked one.
    rasterizeSafely(*project, project->firstSelected(), false);
    refresh();
  });
  disable(*menu, rasterize, canRasterizeSelection(project));
  const int rasterizeAll = menu->addItem("Rasterize With Children", [project, refresh](Control*) {
    rasterizeSafely(*project, project->firstSelected(), true);
    refresh();
  });
  disable(*menu, rasterizeAll, canRasterizeWithChildren(project));
  const int merge = menu->addItem("Merge Selected", [project, refresh](Control*) {
    mergeSelectionSafely(*project);
    refresh();
  });
  disable(*menu, merge, canMergeSelection(project));
  const int rasterizeMask = menu->addItem("Rasterize Mask", [project, refresh](Control*) {
    if (!haveGpu("merge")) return;
    rasterizeMaskStack(project->firstSelected());
    refresh();
  });
  disable(*menu, rasterizeMask, canRasterizeMask(project));
  menu->addSeparator();

  // Greyed while the selection yields no layer for that kind of asset.
  const LayerRowMenuHooks& hooks = layerRowMenuHooks();
  // An entry is enabled only when both its hooks are installed and the check accepts the project;
  // a missing hook greys it instead of being called.
  auto smartEntry = [&](const char* p_label, const std::function<bool(LayerProject&)>& p_can,
                        const std::function<void(LayerProject&)>& p_run) {
    // The action keeps its own copy of the hook, so replacing the hook while the menu is open does
    // not alter this entry.
    std::function<void(LayerProject&)> run = p_run;
    const int index = menu->addItem(p_label, [project, run](Control*) {
      if (run) run(*project);
    });
    disable(*menu, index, p_can && p_run && p_can(*project));
  };
  smartEntry("Save As Smart Material...", hooks.canMakeSmartMaterial, hooks.saveSmartMaterial);
  smartEntry("Export Smart Material...", hooks.canMakeSmartMaterial, hooks.exportSmartMaterial);
  smartEntry("Save As Smart Mask...", hooks.canMakeSmartMask, hooks.saveSmartMask);
  smartEntry("Export Smart Mask...", hooks.canMakeSmartMask, hooks.exportSmartMask);
  menu->addSeparator();

  if (L1) {
    if (contentTag(L1) == effectTag("PINT")) {
      menu->addItem("Clear Contents", [project, refresh](Control*) {
        clearPaintContents(*project);
        refresh();
      });
      menu->addItem("Reset Tool Settings", [project](Control*) { resetLayerToolSettings(*project); });
    }
    // A layer with masks gets "Delete Mask", one without gets the submenu to add one, never both.
    if (!L1->masks.empty()) {
      menu->addItem("Delete Mask", [project, refresh](Control*) {
        project->deleteSelectedMasks();
        refresh();
      });
    } else {
      // The position in the table is the kind handed to addMask, so the order must match what
      // addMask expects.
      static const char* const kMaskKinds[6] = {"Paint Mask (White)", "Paint Mask (Black)", "Color Mask (White)",
                                                "Color Mask (Black)", "Fill Mask (White)", "Fill Mask (Black)"};
      Menu* masks = menu->addSubmenu("Add Mask");
      for (int kind = 0; kind < 6; ++kind)
        masks->addItem(kMaskKinds[kind], [project, kind, refresh](Control*) {
          // Another project may have become current while the menu was open; the entry then does
          // nothing.
          if (currentProject() != project) return;
          project->addMask(kind);
          refresh();
        });
    }
  }
  // The place of the click decides the call: over a thumbnail addLayer also learns whether it was
  // the mask's, elsewhere addLayerOfType is used. The zone is captured by value, as it was when
  // the menu opened.
  auto addOfType = [project, overThumb, overMask, refresh](uint32_t p_tag) {
    if (overThumb)
      project->addLayer(p_tag, overMask);
    else
      project->addLayerOfType(p_tag);
    refresh();
  };
  Menu* add = menu->addSubmenu("Add Layer");
  add->addItem("Paint Layer", [addOfType](Control*) { addOfType(effectTag("PINT")); });
  add->addItem("Fill Layer", [addOfType](Control*) { addOfType(effectTag("FILL")); });
  addCatalogue(*add, addOfType, nullptr);
  menu->addItem("Add Group", [project, overThumb, overMask, refresh](Control*) {
    if (overThumb) {
      // Tag 0 asks for a group through the same call the typed layers use.
      project->addLayer(0, overMask);
    } else {
      setPendingActionNameIfNone("Add Group");
      project->addGroup(false);
    }
    refresh();
  });
  menu->addSeparator();

  const uint32_t ownTag = contentTag(L.get());
  auto convert = [project, refresh](uint32_t p_tag) {
    convertSelectedLayers(*project, p_tag);
    refresh();
  };
  // A single layer cannot be converted to the type it already has. With two or more selected, each
  // type is offered because the others may differ; convertSelectedLayers then skips the layers
  // that already match.
  auto convertible = [count, ownTag](uint32_t p_tag) { return count >= 2 || ownTag != p_tag; };
  Menu* conversions = menu->addSubmenu("Convert Layer");
  for (const auto& [label, tag] : {std::pair<const char*, uint32_t>{"Paint Layer", effectTag("PINT")},
                                   std::pair<const char*, uint32_t>{"Fill Layer", effectTag("FILL")}}) {
    // A plain copy, because a C++17 lambda cannot capture a structured binding.
    const uint32_t t = tag;
    const int index = conversions->addItem(label, [convert, t](Control*) { convert(t); });
    disable(*conversions, index, convertible(t));
  }
  addCatalogue(*conversions, convert, convertible);
  const int toGroup = conversions->addItem("Group", [convert](Control*) { convert(0); });
  // Greyed for a lone group, which has no content effect to give up.
  disable(*conversions, toGroup, count >= 2 || bool(L->contentEffect));
  menu->addSeparator();

  if (L->isGroup()) {
    // The entry stays enabled while at least one channel has another mode.
    const bool allPassThrough =
        std::all_of(L->blendMode, L->blendMode + kLayerChannels, [](int32_t p_mode) { return p_mode == kPassThrough; });
    const int pass = menu->addItem("Make Pass-Through Blend", [project, L, refresh](Control*) {
      setPendingActionNameIfNone("Set Layer Blend Mode");
      // Changes the clicked group alone, even when more layers are selected.
      for (int c = 0; c < kLayerChannels; ++c) L->blendMode[c] = kPassThrough;
      project->dirty = true;
      refresh();
    });
    disable(*menu, pass, !allPassThrough);
  }
  Menu* colors = menu->addSubmenu("Color");
  for (int tag = 0; tag < 8; ++tag) {
    const int index = colors->addItem(kColorNames[tag], [project, tag, refresh](Control*) {
      setPendingActionNameIfNone("Set Layer Color");
      // Copied, so the loop and the layers in it do not depend on the project's list. The tag is
      // passed down to each layer's children as well.
      const std::vector<SmartReference<Layer>> selection = project->selection;
      for (const SmartReference<Layer>& layer : selection) layer->setColorTagRecursive(uint8_t(tag));
      project->dirty = true;
      refresh();
    });
    // The current colour is ticked only for a single selected layer. A stored tag above 7 has no
    // name and counts as 0, so a tag of 9 ticks "Gray".
    if (L1 && (L1->colorTag > 7 ? 0 : int(L1->colorTag)) == tag) colors->setItemCheckedQuery(index, [](int) { return true; });
  }
  return menu;
}

}  // namespace orvo
