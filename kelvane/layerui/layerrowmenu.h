// The context menu of a layer row: delete, duplicate, group and ungroup, copy and paste of
// layers, settings and mask stacks, rasterize and merge, smart materials and masks, clearing a
// paint layer and resetting its tools, masks, new layers, conversion, pass-through blending
// and colour tags. Most entries act on the project's selection, a few on the clicked row's
// layer, and the place of the click on the row (over a thumbnail) changes some of them.
#pragma once

#include <cstdint>
#include <functional>

namespace orvo {

class ContextMenu;
class Input;
class Layer;
class LayerProject;
class RowItem;

// What the menu reaches above the Layers window. Empty members leave their entries disabled
// (the smart-material and smart-mask ones) or skip that step of an action.
struct LayerRowMenuHooks {
  // Whether the selection yields layers for a smart material / mask, and the save and export.
  std::function<bool(LayerProject&)> canMakeSmartMaterial;
  std::function<void(LayerProject&)> saveSmartMaterial;
  std::function<void(LayerProject&)> exportSmartMaterial;
  std::function<bool(LayerProject&)> canMakeSmartMask;
  std::function<void(LayerProject&)> saveSmartMask;
  std::function<void(LayerProject&)> exportSmartMask;
  // After a paint layer's tools were reset: the brush editor reloads from the layer, the
  // gradient editor refreshes, the flood-fill tool re-reads its settings when it is active.
  std::function<void()> reloadBrushEditor;
  std::function<void()> refreshGradientEditor;
  std::function<void()> rereadFloodFillTool;
};
LayerRowMenuHooks& layerRowMenuHooks();

// The menu for a right click at (x, y) in root space; null without a current
// texture project. An unselected row is selected alone first.
ContextMenu* layerRowContextMenu(RowItem& r_row, float p_x, float p_y, const Input& p_input);

// The actions behind the entries that are more than one call of the layer model.
// Every selected layer takes the type (0: becomes a group); "Convert Layer".
void convertSelectedLayers(LayerProject& r_project, uint32_t p_tag);
// The selection merged into one paint layer "Merge Result"; when the result cannot be
// rendered nothing changes and "merge failed: REASON" is logged. Null then.
Layer* mergeSelectionSafely(LayerProject& r_project);
// The layer rasterized (with its children or not) under the same rule.
bool rasterizeSafely(LayerProject& r_project, Layer* p_layer, bool p_withChildren);
// Empties every channel of the selected paint layer; "Clear Layer Contents".
void clearPaintContents(LayerProject& r_project);
// Resets the selected paint layer's tool settings and points the editors at it;
// "Reset Layer Tool Settings".
void resetLayerToolSettings(LayerProject& r_project);

}  // namespace orvo
