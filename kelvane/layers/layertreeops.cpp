// The layer-tree questions and compound edits of the Layers window.
#include "layers/layertreeops.h"

#include <algorithm>

#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "layers/layerprojectevents.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintlayercontent.h"
#include "layers/projectchannels.h"

namespace orvo {

namespace {

// Null counts as neither kind in both tests, so callers can pass a layer's content effect without
// checking that it has one.
bool isPaint(const Effect* p_effect) { return p_effect && p_effect->typeTag() == effectTag("PINT"); }
bool isAdjustmentEffect(const Effect* p_effect) { return p_effect && p_effect->isAdjustment(); }

// The step limit ends the climb even if the parent links were to form a loop. p_layer must not be
// null. The const is cast away because the row functions walk, and hand out, editable layers.
Layer* topmostAncestor(const Layer* p_layer) {
  const Layer* top = p_layer;
  for (int steps = 0; top->parent && steps < kLayerMaxDepth; ++steps) top = top->parent;
  return const_cast<Layer*>(top);
}

// The row walk: a layer counts one, then its mask list (in mask mode) or its children.
bool walkRows(Layer* p_layer, const Layer* p_find, int p_findRow, int& r_row, Layer*& r_found, int p_depth) {
  // One walk serves both lookups: by layer (p_findRow is -1, which turns the row test off) and by
  // row (p_find is null). r_row is shared by the whole recursion and is a layer's row only when
  // the walk returns true.
  if (p_depth > kLayerMaxDepth) return false;
  const std::vector<SmartReference<Layer>>& list = p_layer->maskMode ? p_layer->masks : p_layer->children;
  for (const SmartReference<Layer>& sub : list) {
    // Counted before the test and before descending, so rows run parent first and the starting
    // layer itself is never counted. With children A and B, and A1 inside A, the rows are A 1, A1
    // 2, B 3.
    ++r_row;
    if (sub.get() == p_find || (p_findRow >= 0 && r_row == p_findRow)) {
      r_found = sub.get();
      return true;
    }
    if (walkRows(sub.get(), p_find, p_findRow, r_row, r_found, p_depth + 1)) return true;
  }
  return false;
}

int selectedCount(const LayerProject* p_project) { return p_project ? int(p_project->selection.size()) : 0; }

}  // namespace

Effect* currentProjectEffect() {
  LayerProject* project = currentProject();
  Layer* first = project ? project->firstSelected() : nullptr;
  if (!first) return nullptr;
  return first->maskMode ? first->maskBaseEffect.get() : first->contentEffect.get();
}

Layer* currentSelectedLayer() {
  LayerProject* project = currentProject();
  return project ? project->firstSelected() : nullptr;
}

// The second test also catches the content effects of masks and of layers nested inside them, not
// just the base. An effect without an owner is no mask.
bool isMaskEffect(const Effect* p_effect) {
  if (!p_effect || !p_effect->owner) return false;
  return p_effect->owner->maskBaseEffect.get() == p_effect || p_effect->owner->isInMaskStack();
}

// The owner is tested first, then each ancestor, since one hidden group hides everything inside
// it. An effect without an owner counts as visible.
bool isEffectHidden(const Effect* p_effect) {
  if (!p_effect) return false;
  const Layer* at = p_effect->owner;
  for (int steps = 0; at && steps <= kLayerMaxDepth; ++steps, at = at->parent)
    if (!at->visible) return true;
  return false;
}

Effect* asFillEffect(Effect* p_effect) { return p_effect && p_effect->typeTag() == effectTag("FILL") ? p_effect : nullptr; }

// The tag is compared first and the cast confirms the class, so the result is non-null only when
// both agree.
PaintLayerContent* asPaintEffect(Effect* p_effect) {
  return isPaint(p_effect) ? dynamic_cast<PaintLayerContent*>(p_effect) : nullptr;
}

bool isPointwiseAdjustment(const Effect* p_effect) {
  return isAdjustmentEffect(p_effect) && !p_effect->isNeighbourhoodFilter();
}

bool paintChannelComplete(const Effect*, int) { return false; }

// Only the topmost layers are compared, so a layer selected together with its own descendants does
// not fail for having different parents.
bool selectionSharesParent(const LayerProject& p_project) {
  const std::vector<Layer*> top = topmostLayers(p_project.selection);
  if (top.size() < 2) return true;
  for (Layer* layer : top)
    if (layer->parent != top.front()->parent) return false;
  return true;
}

// Each level scans the list that holds the layer, then the parent takes the layer's place one
// level up. Later entries in a list lie above earlier ones. The root has no parent, so it ends the
// walk and is never reported.
std::vector<Layer*> spatialAdjustmentsAbove(Layer* p_layer) {
  std::vector<Layer*> out;
  const Layer* layer = p_layer;
  bool first = true;
  for (int steps = 0; layer && layer->parent && steps < kLayerMaxDepth; ++steps) {
    const Layer* parent = layer->parent;
    // The mask list only at the first level, when the layer is one of the parent's masks.
    const std::vector<SmartReference<Layer>>& list = first && layer->isMask() ? parent->masks : parent->children;
    // Reset for each level: siblings before the layer lie below it and are passed over until the
    // layer itself has been met.
    bool after = false;
    for (const SmartReference<Layer>& entry : list) {
      if (entry.get() == layer) {
        after = true;
        continue;
      }
      if (after && entry->visible && isAdjustmentEffect(entry->contentEffect.get()) &&
          entry->contentEffect->isNeighbourhoodFilter())
        out.push_back(entry.get());
    }
    first = false;
    layer = parent;
  }
  return out;
}

// A layer without a content effect, such as a plain group, fails here but can pass
// canRasterizeWithChildren. Paint is already raster, and an adjustment has no picture of its own
// to keep.
bool canRasterizeSelection(const LayerProject* p_project) {
  if (selectedCount(p_project) != 1) return false;
  const Layer* layer = p_project->firstSelected();
  return layer->contentEffect && !isPaint(layer->contentEffect.get()) && !isAdjustmentEffect(layer->contentEffect.get());
}

bool canRasterizeWithChildren(const LayerProject* p_project) {
  if (selectedCount(p_project) != 1) return false;
  const Layer* layer = p_project->firstSelected();
  // A paint layer without children would only turn into itself; with children there is something
  // to flatten into it.
  if (isPaint(layer->contentEffect.get()) && layer->children.empty()) return false;
  return !layer->contentEffect || !isAdjustmentEffect(layer->contentEffect.get());
}

// The count takes in every selected layer while the parent test looks at the topmost ones. A group
// selected with its own child therefore passes: two selected, one topmost.
bool canMergeSelection(const LayerProject* p_project) {
  return selectedCount(p_project) >= 2 && selectionSharesParent(*p_project);
}

bool canRasterizeMask(const LayerProject* p_project) {
  if (selectedCount(p_project) != 1) return false;
  const Layer* layer = p_project->firstSelected();
  if (layer->masks.empty()) return false;
  // A lone paint mask is already what rasterizing would produce, so the command is offered for
  // several masks or for one of another kind.
  return !(layer->masks.size() == 1 && isPaint(layer->masks.front()->contentEffect.get()));
}

SmartReference<Layer> mergeSelectedLayers(LayerProject& r_project) {
  const std::vector<SmartReference<Layer>> selection = r_project.selection;
  // Refused before the selection is grouped: with no map enabled the merged layer would hold
  // nothing and the merged layers' content would be gone.
  if (!selection.empty() && !r_project.rasterizeChannels(*selection.front())) {
    logError("cannot merge the layers: the texture project has no map enabled, so their content would be lost");
    return nullptr;
  }
  // Named only after the refusal above, so a refused merge leaves no step name behind.
  setPendingActionNameIfNone("Merge Layers");
  std::string name = "Merge Result";
  int best = 99;
  for (const SmartReference<Layer>& layer : selection) {
    int depth = 0;
    for (const Layer* at = layer->parent; at && depth < kLayerMaxDepth; at = at->parent) ++depth;
    // A strict comparison, so the first of equally shallow layers gives the name. For depths 3, 1,
    // 1 best goes from 99 to 3 to 1, and the second layer's name stays.
    if (depth < best) {
      best = depth;
      name = layer->name;
    }
  }
  SmartReference<Layer> group = r_project.addGroup(true);
  if (!group) return nullptr;
  if (group->name != name) group->name = name;
  SmartReference<Layer> result = r_project.rasterizeLayer(group.get(), true);
  // Cleared even when rasterizing gave nothing; in that case the selection stays empty and null is
  // returned.
  r_project.clearSelection();
  if (result) r_project.selectLayer(result.get());
  return result;
}

void rasterizeMaskStack(Layer* p_layer) {
  if (!p_layer || p_layer->masks.empty()) return;
  // Keeps the layer alive while the selection is replaced and the tree is edited below.
  SmartReference<Layer> hold(p_layer);
  // Set before mergeSelectedLayers, which names the step only if it has no name yet, so the undo
  // step reads as a mask command.
  setPendingActionNameIfNone("Rasterize Mask");
  LayerProject* project = p_layer->getProject();
  if (!project) return;
  project->clearSelection();
  for (auto it = p_layer->masks.rbegin(); it != p_layer->masks.rend(); ++it) project->selectLayer(it->get());
  const bool maskMode = p_layer->maskMode;
  // Mask mode is on only for the merge, so that it works on the mask list; the user's setting is
  // put back whether or not the merge succeeded.
  p_layer->maskMode = true;
  SmartReference<Layer> merged = mergeSelectedLayers(*project);
  p_layer->maskMode = maskMode;
  project->clearSelection();
  project->selectLayer(p_layer);
  if (merged) p_layer->insertMask(merged, nullptr);
}

// Kinds 5 and 6 hand their work to the project and report whether it returned anything. Kind 7
// needs the edited effect to be paint, and any other kind answers false.
bool applyPresetToProject(int p_kind, const std::string& p_path, const std::string& p_data) {
  LayerProject* project = currentProject();
  if (!project) return false;
  Layer* first = project->firstSelected();
  if (p_kind == 5) {
    if (first && first->isInMaskStack()) return false;
    return bool(project->addSmartMaterial(p_path));
  }
  if (p_kind == 6) return bool(project->addSmartMask(p_path, first, p_data));
  if (p_kind == 7) {
    if (PaintLayerContent* paint = asPaintEffect(currentProjectEffect())) {
      // A refused preset names no step: nothing changed.
      if (!paint->applyToolPreset(p_path)) return false;
      setPendingActionName("Load Brush");
      return true;
    }
  }
  return false;
}

namespace {

// A function-local static is built on first use, so observers can register during static
// initialization of other source files.
std::vector<void (*)(LayerProject*)>& selectedObservers() {
  static std::vector<void (*)(LayerProject*)> observers;
  return observers;
}

}  // namespace

// Null is ignored, and a function registered twice is still called once per switch.
void addLayerProjectSelectedObserver(void (*p_observer)(LayerProject*)) {
  if (p_observer && std::find(selectedObservers().begin(), selectedObservers().end(), p_observer) == selectedObservers().end())
    selectedObservers().push_back(p_observer);
}

void onLayerProjectSelected() {
  LayerProject* project = currentProject();
  if (project) {
    SmartReference<EventLayerProjectRequest> request(new EventLayerProjectRequest(project));
    request->projectSwitched = true;
    postEvent(std::move(request));
  }
  // Observers are called even when no project is current, so each must accept null. The update
  // request has been posted by then.
  for (void (*observer)(LayerProject*) : selectedObservers()) observer(project);
}

int layerRowIndex(const Layer* p_layer) {
  if (!p_layer) return -1;
  if (!p_layer->parent) return 0;
  int row = 0;
  Layer* found = nullptr;
  // A layer in the list its parent does not show, such as a mask of a parent outside mask mode, is
  // never met and gives -1.
  return walkRows(topmostAncestor(p_layer), p_layer, -1, row, found, 0) ? row : -1;
}

bool layerAtRow(int p_row, Layer* p_tree, Layer*& r_layer) {
  r_layer = nullptr;
  if (p_row < 0 || !p_tree) return false;
  Layer* top = topmostAncestor(p_tree);
  const std::vector<SmartReference<Layer>>& list = top->maskMode ? top->masks : top->children;
  // Tested before row 0, so a tree with nothing under its top layer has no rows at all, not even
  // the top one.
  if (list.empty()) return false;
  if (p_row == 0) {
    r_layer = top;
    return true;
  }
  int row = 0;
  return walkRows(top, nullptr, p_row, row, r_layer, 0);
}

int resolveEditChannel(int p_channel) {
  LayerProject* project = currentProject();
  // Only -1 asks for a lookup; an explicit channel passes through even if the project has it
  // disabled.
  if (p_channel != -1 || !project) return p_channel;
  const int editing = project->activeChannelForEditing();
  if (editing != -1) return editing;
  for (int p = 0; p < kProjectChannels; ++p) {
    const int c = channelAtDisplayPosition(p);
    if (c >= 0 && (project->channelMask & (1u << c))) return c;
  }
  return 24;
}

std::string channelCaption(int p_channel) {
  LayerProject* project = currentProject();
  if (!project) return "No Project Selected";
  // The range is checked before the shift, so -1 or a channel past the end reads "Current Map".
  // With channel mask 5 (bits 0 and 2), channel 2 gets its name and channel 1 does not.
  if (p_channel == 0 || (p_channel > 0 && p_channel < kProjectChannels && (project->channelMask & (1u << p_channel))))
    return projectChannelName(p_channel);
  return "Current Map";
}

}  // namespace orvo
