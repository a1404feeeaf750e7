// Questions and compound edits over the layer tree of the current texture project, for the
// Layers window's rows and context menu, the paint views and the library's preset drop: the
// effect being edited, mask and visibility tests, the menu checks, merging the selection,
// rasterizing a mask stack, row numbers, the channel being edited and its caption.
//
// Everything acts on the current project (currentProject()) unless a project is given; with
// none, queries answer false, null or -1 and edits do nothing. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class Effect;
class Layer;
class LayerProject;
class PaintLayerContent;

// The first selected layer's mask base effect in mask mode, else its content effect.
Effect* currentProjectEffect();
Layer* currentSelectedLayer();
// The effect's owner has it as its mask base, or the owner lies inside a mask stack.
bool isMaskEffect(const Effect* p_effect);
// The effect's owner or one of its ancestors is hidden.
bool isEffectHidden(const Effect* p_effect);
Effect* asFillEffect(Effect* p_effect);
PaintLayerContent* asPaintEffect(Effect* p_effect);
// An adjustment that does not sample neighbouring texels.
bool isPointwiseAdjustment(const Effect* p_effect);
// Whether the paint effect holds the channel in a sparse tile array (this paint effect keeps
// plain textures, so never).
bool paintChannelComplete(const Effect* p_effect, int p_channel);
// Fewer than two topmost selected layers, or all of them under one parent.
bool selectionSharesParent(const LayerProject& p_project);
// The visible layers above the layer, level by level up to the root, whose content is an
// adjustment that samples neighbouring texels.
std::vector<Layer*> spatialAdjustmentsAbove(Layer* p_layer);

// The Layers window's menu checks.
bool canRasterizeSelection(const LayerProject* p_project);
bool canRasterizeWithChildren(const LayerProject* p_project);
bool canMergeSelection(const LayerProject* p_project);
bool canRasterizeMask(const LayerProject* p_project);

// "Merge Layers": the topmost selected layers grouped and rasterized with their children into
// one paint layer, named after the shallowest selected layer ("Merge Result" otherwise) and
// selected; null when nothing was made.
SmartReference<Layer> mergeSelectedLayers(LayerProject& r_project);
// "Rasterize Mask": the layer's mask stack merged into one mask appended to its mask list.
void rasterizeMaskStack(Layer* p_layer);

// A preset dropped on the project: kind 5 a smart material (not into a mask stack), 6 a smart
// mask for the first selected layer (p_data its name), 7 a tool preset for the edited paint
// layer ("Load Brush"). True when something was applied.
bool applyPresetToProject(int p_kind, const std::string& p_path, const std::string& p_data);

// What follows another project becoming current: the project is asked to update (its
// project-switched request), and the areas above (the painter, the new-layers window, the
// texture-preview guide) are told through their registered observers.
void onLayerProjectSelected();
void addLayerProjectSelectedObserver(void (*p_observer)(LayerProject*));

// The layer's 1-based row in the Layers window's walk (mask lists in place of the children of
// layers in mask mode), 0 for a root, -1 when null or not met.
int layerRowIndex(const Layer* p_layer);
// The layer at a row of the tree of p_tree's topmost ancestor; false with null for a negative
// row, a null layer or an empty top list.
bool layerAtRow(int p_row, Layer* p_tree, Layer*& r_layer);

// -1 becomes the project's editing channel, else its first enabled channel in display order,
// else 24; any other channel, or no project, is returned unchanged.
int resolveEditChannel(int p_channel);
// "No Project Selected", the channel's name (always for 0 Mask), or "Current Map".
std::string channelCaption(int p_channel);

}  // namespace orvo
