// The editing commands of a texture project: new layers, masks and groups, ungrouping,
// deleting, duplicating. Each names the pending undo step (soft: only when none is pending;
// hard: always) and leaves a defined selection.
#include <algorithm>
#include <set>
#include <string>

#include "core/actionnames.h"
#include "core/log.h"
#include "layers/maskbasecolor.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertypecatalogue.h"

namespace orvo {

namespace {

void softLabel(const std::string& p_label) { setPendingActionNameIfNone(p_label); }
void hardLabel(const std::string& p_label) { setPendingActionName(p_label); }

// Layers sit either in their parent's children or in its masks. This answer picks the list, and
// every insertion next to an existing layer has to ask it first, or the new layer would land in
// the other stack.
bool sitsInMaskList(const Layer& p_layer) { return p_layer.isMask(); }

// Detaches the layer from whichever list of its parent holds it.
void detach(Layer& r_layer) {
  Layer* parent = r_layer.parent;
  if (!parent) return;
  // The list may hold the last counted reference, so this one keeps the layer alive until its
  // parent pointer is cleared below.
  SmartReference<Layer> keep(&r_layer);
  for (auto* list : {&parent->children, &parent->masks}) {
    list->erase(std::remove_if(list->begin(), list->end(), [&](const SmartReference<Layer>& l) { return l.get() == &r_layer; }),
                list->end());
  }
  r_layer.parent = nullptr;
}

// Gathers the names of a subtree, children and masks alike. p_skip leaves out only that layer's
// own name; the layers below it still count, so a layer that shares a name with its own child is
// renamed too. The depth limit ends the recursion even if the tree has a loop.
void collectNames(const Layer& p_layer, const Layer* p_skip, std::set<std::string>& r_names, int p_depth) {
  if (p_depth > kLayerMaxDepth) return;
  if (&p_layer != p_skip) r_names.insert(p_layer.name);
  for (const auto* list : {&p_layer.children, &p_layer.masks})
    for (const SmartReference<Layer>& sub : *list) collectNames(*sub, p_skip, r_names, p_depth + 1);
}

}  // namespace

// Lets the commands handle a subtree once: with a group, one of its members and an unrelated layer
// selected, the result is the group and the unrelated layer. The pointers returned are not
// counted, so a caller that takes layers out of the tree needs references of its own.
std::vector<Layer*> topmostLayers(const std::vector<SmartReference<Layer>>& p_layers) {
  std::vector<Layer*> out;
  for (const SmartReference<Layer>& layer : p_layers) {
    bool covered = false;
    for (const SmartReference<Layer>& other : p_layers)
      if (other.get() != layer.get() && other->isAncestorOf(layer.get())) covered = true;
    if (!covered) out.push_back(layer.get());
  }
  return out;
}

void makeLayerNameUnique(Layer& r_layer) {
  const Layer* top = &r_layer;
  // Climbs to the top of the tree the layer is in now. A layer not inserted yet is its own top and
  // is compared only with the layers below it, which is why the commands call this after the
  // insertion.
  for (int steps = 0; top->parent && steps < kLayerMaxDepth; ++steps) top = top->parent;
  std::set<std::string> names;
  collectNames(*top, &r_layer, names, 0);
  if (!names.count(r_layer.name)) return;
  // "Fill Layer 3" continues from its base "Fill Layer".
  std::string base = r_layer.name;
  const size_t space = base.find_last_of(' ');
  // Only digits after the last space count as a number. A name ending in a space, or one such as
  // "Layer3", is kept whole as the base.
  if (space != std::string::npos && space + 1 < base.size() &&
      base.find_first_not_of("0123456789", space + 1) == std::string::npos)
    base.resize(space);
  // Takes the lowest free number from 2 up, not the one after the old number: when "Fill Layer 3"
  // is taken and "Fill Layer 2" is free, the layer becomes "Fill Layer 2".
  for (int n = 2;; ++n) {
    const std::string candidate = base + " " + std::to_string(n);
    if (!names.count(candidate)) {
      r_layer.name = candidate;
      return;
    }
  }
}

// Makes a layer without a content effect, which is what ungroup and addLayer recognise a group by.
// It has no parent yet; the caller inserts it.
SmartReference<Layer> LayerProject::newGroupLayer() {
  SmartReference<Layer> layer(new Layer());
  layer->name = "Group";
  layer->allocateThumbnails(thumbnailDesc);
  for (int c = 0; c < kLayerChannels; ++c) layer->blendMode[c] = 14;
  dirty = true;
  return layer;
}

SmartReference<Layer> LayerProject::newEffectLayer(uint32_t p_tag) {
  SmartReference<Layer> layer(new Layer());
  SmartReference<Effect> effect = createEffect(p_tag, layer.get());
  if (!effect) return nullptr;
  layer->setContentEffect(effect);
  if (p_tag == effectTag("PINT")) {
    dirty = true;
    followProjectChannels(*layer);
  }
  layer->name = effect->displayName() + " Layer";
  layer->allocateThumbnails(thumbnailDesc);
  return layer;
}

void LayerProject::followProjectChannels(Layer& r_layer, int p_depth) const {
  // With no channel enabled the layers keep the masks they have instead of being set to none.
  if (channelMask == 0 || p_depth > kLayerMaxDepth) return;
  if (r_layer.contentEffect && r_layer.contentEffect->typeTag() == effectTag("PINT") && !r_layer.isMask() &&
      !r_layer.isInMaskStack())
    r_layer.channelMask = channelMask & 0xffffffu;
  for (const SmartReference<Layer>& child : r_layer.children) followProjectChannels(*child, p_depth + 1);
}

void LayerProject::insertAndSelect(SmartReference<Layer> p_layer) {
  if (!p_layer || !root) return;
  // The new layer becomes a sibling of the first selected one. Without a selection, or with the
  // root selected, which has no parent, it goes into the root's masks or children according to the
  // root's mask mode.
  Layer* first = firstSelected();
  if (first && first->parent) {
    // Right after the selected layer, in the list that holds it: a member of a group whose mask
    // stack was the editing target last stays among the members, not in the group's masks.
    Layer* parent = first->parent;
    if (sitsInMaskList(*first)) parent->insertMask(p_layer, first);
    else parent->insertChild(p_layer, first);
  } else if (root->maskMode) {
    root->insertMask(p_layer, nullptr);
  } else {
    root->insertChild(p_layer, nullptr);
  }
  // A parent still null means the insertion was refused. The selection is then left as it was, and
  // callers test the same pointer to learn the outcome.
  if (!p_layer->parent) return;
  clearSelection();
  selectLayer(p_layer.get());
  p_layer->inheritColorTag();
  makeLayerNameUnique(*p_layer);
  dirty = true;
}

// Unlike insertAndSelect, this puts the new layer inside the first selected layer, not beside it.
// Tag 0 makes a group. The target's mask mode is set to p_asMask, which later decides whether
// deleteLayer takes its masks or the whole layer.
SmartReference<Layer> LayerProject::addLayer(uint32_t p_tag, bool p_asMask) {
  softLabel("Add Layer");
  Layer* first = firstSelected();
  if (!first) return nullptr;
  SmartReference<Layer> keep(first);
  SmartReference<Layer> layer = p_tag ? newEffectLayer(p_tag) : newGroupLayer();
  if (!layer) return nullptr;
  first->maskMode = p_asMask;
  if (first->contentEffect || first->isRoot() || p_asMask) {
    first->masksExpanded = true;
    if (p_asMask) first->insertMask(layer, nullptr);
    else first->insertChild(layer, nullptr);
  } else {
    first->groupExpanded = true;
    first->insertChild(layer, nullptr);
  }
  if (!layer->parent) return nullptr;
  clearSelection();
  selectLayer(layer.get());
  layer->inheritColorTag();
  makeLayerNameUnique(*layer);
  dirty = true;
  return layer;
}

SmartReference<Layer> LayerProject::addLayerOfType(uint32_t p_tag) {
  SmartReference<Layer> layer = newEffectLayer(p_tag);
  if (!layer) return nullptr;
  // The label needs the effect's display name, so it is set only once the effect exists; a tag
  // that yields no effect leaves the pending name alone.
  hardLabel("Add " + layer->contentEffect->displayName() + " Layer");
  insertAndSelect(layer);
  if (!layer->parent) return nullptr;
  if (p_tag == effectTag("PINT")) pendingToolRequest() = effectTag("LPNT");
  makeLayerNameUnique(*layer);
  return layer;
}

// Kinds 2, 3 and 6 add no layer, only a base colour, so a null result does not by itself mean that
// nothing was done.
SmartReference<Layer> LayerProject::addMask(int p_kind) {
  Layer* first = firstSelected();
  if (!first || p_kind < 0 || p_kind > 6) return nullptr;
  // addLayer moves the selection to the new mask layer, so the owner is held here for the base
  // effect set afterwards.
  SmartReference<Layer> owner(first);
  const float base = (p_kind == 0 || p_kind == 2 || p_kind == 4) ? 1.0f : 0.0f;
  // Named before addLayer runs, whose own soft "Add Layer" then finds a name pending and leaves
  // this one.
  softLabel(std::string("Add Mask ") + (p_kind <= 1 ? "(Paint)" : (p_kind == 4 || p_kind == 5) ? "(Fill)" : "(Color)"));
  SmartReference<Layer> added;
  if (p_kind <= 1) {
    added = addLayer(effectTag("PINT"), true);
  } else if (p_kind == 4 || p_kind == 5) {
    added = addLayer(effectTag("FILL"), true);
    if (MaskBaseColor* fill = maskBaseColorOf(added ? added->contentEffect.get() : nullptr)) {
      const float v = p_kind == 4 ? 1.0f : 0.0f;
      fill->setColor(0, v, v, v);
    }
  }
  // A base effect already present is kept and only recoloured. Kind 4 ends with fill and base both
  // at 1, kind 5 with both at 0.
  if (!owner->maskBaseEffect) owner->setMaskBaseEffect(createEffect(effectTag("BASE"), owner.get()));
  owner->maskMode = true;
  if (MaskBaseColor* stand = maskBaseColorOf(owner->maskBaseEffect.get())) stand->setColor(0, base, base, base);
  dirty = true;
  return added;
}

SmartReference<Layer> LayerProject::addGroup(bool p_groupSelection) {
  softLabel("Add Group");
  std::vector<Layer*> top = topmostLayers(selection);
  bool sameParent = true;
  for (Layer* layer : top)
    if (layer->parent != top.front()->parent) sameParent = false;
  // Layers are moved only when all the topmost selected ones share a parent. Otherwise an empty
  // group is placed next to the last of them.
  const bool moving = p_groupSelection && !top.empty() && sameParent;
  if (moving && top.front()->parent) {
    // The layers keep their stacking order in the group whatever order they were selected in:
    // taken from the last in their list to the first, as the list shows them from the top.
    const Layer& parent = *top.front()->parent;
    auto position = [&parent](const Layer* p_layer) {
      const auto& list = sitsInMaskList(*p_layer) ? parent.masks : parent.children;
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == p_layer) return i;
      return list.size();
    };
    // Sorts by falling list position, so top.back() is the lowest one and the group goes next to
    // it. With children A, B, C and the selection C, A or A, C, the order becomes C, A.
    std::stable_sort(top.begin(), top.end(),
                     [&](const Layer* p_a, const Layer* p_b) { return position(p_a) > position(p_b); });
  }
  SmartReference<Layer> group = newGroupLayer();
  Layer* last = top.empty() ? nullptr : top.back();
  Layer* parent = last ? last->parent : nullptr;
  // The grouped layers go one level deeper: when one of them would not fit there, nothing changes.
  if (moving && parent)
    for (const Layer* layer : top)
      if (!parent->canHold(*layer, 1)) {
        logError("grouping would put %s more than %d levels below the root; nothing is grouped", layer->name.c_str(),
                 kLayerMaxNesting);
        return nullptr;
      }
  if (last && parent) {
    if (sitsInMaskList(*last)) parent->insertMask(group, last);
    else parent->insertChild(group, last);
  } else if (root) {
    if (root->maskMode) root->insertMask(group, nullptr);
    else root->insertChild(group, nullptr);
  }
  if (!group->parent) return nullptr;
  if (moving) {
    std::vector<SmartReference<Layer>> keep(top.begin(), top.end());
    // Running backwards over the falling order inserts the layers by rising position, A before C
    // in the example above. The counted copies in keep hold each layer while it is in neither
    // list.
    for (auto it = keep.rbegin(); it != keep.rend(); ++it) {
      detach(**it);
      group->insertChild(*it, nullptr);
    }
    group->groupExpanded = true;
  }
  // The group takes its tag before the layers in it inherit theirs, so that they pick up the new
  // one.
  if (group->parent) group->colorTag = group->parent->colorTag;
  for (auto* list : {&group->masks, &group->children})
    for (const SmartReference<Layer>& sub : *list) sub->inheritColorTag();
  makeLayerNameUnique(*group);
  dirty = true;
  validate();
  return group;
}

// Replaces a group by its children and selects them. Only the children move out; the group's masks
// are deleted with it.
void LayerProject::ungroup() {
  Layer* first = firstSelected();
  if (!first || first->contentEffect || first->isRoot()) return;
  SmartReference<Layer> group(first);
  // Set before deleteLayer, whose soft label would otherwise name the step after the removed
  // group.
  softLabel("Ungroup");
  clearSelection();
  Layer* parent = group->parent;
  const bool intoMasks = sitsInMaskList(*group);
  // Takes the last child each time and puts it right after the group, which keeps the order: A, B,
  // C go in as C, then B before it, then A before both.
  while (!group->children.empty()) {
    SmartReference<Layer> child = group->children.back();
    selectLayer(child.get());
    detach(*child);
    if (intoMasks) parent->insertMask(child, group.get());
    else parent->insertChild(child, group.get());
  }
  // The group itself goes, also while its mask stack is the editing target: deleting a layer in
  // mask mode takes only its masks.
  group->maskMode = false;
  deleteLayer(group.get());
  dirty = true;
}

// Mask mode decides what goes: with it set, the layer stays and loses its mask base and mask
// stack; without it, the layer leaves the tree with all below it.
void LayerProject::deleteLayer(Layer* p_layer) {
  if (!p_layer) return;
  SmartReference<Layer> keep(p_layer);
  if (p_layer->maskMode) {
    softLabel("Delete Mask");
    p_layer->setMaskBaseEffect(nullptr);
    // Others may still hold these masks, so their parent pointers are cleared before the list lets
    // go of them.
    for (const SmartReference<Layer>& mask : p_layer->masks) mask->parent = nullptr;
    p_layer->masks.clear();
    p_layer->maskMode = false;
  } else {
    softLabel("Delete Layer (" + p_layer->name + ")");
    deselectLayer(p_layer);
    detach(*p_layer);
    // Has to follow the detach: selected layers below the deleted one are recognised by no longer
    // belonging to the project.
    deselectDetached();
  }
  dirty = true;
}

void LayerProject::deleteSelection() {
  const std::vector<Layer*> top = topmostLayers(selection);
  std::vector<SmartReference<Layer>> keep(top.begin(), top.end());
  auto selected = [&](const Layer* p_layer) {
    for (const SmartReference<Layer>& s : selection)
      if (s.get() == p_layer) return true;
    return false;
  };
  // Chooses the layer to select afterwards while the siblings can still be found: the previous
  // sibling, else the next, else the parent, none of them selected itself. With A, B, C and both A
  // and B selected, A offers nothing and B offers C.
  Layer* next = nullptr;
  for (Layer* layer : top) {
    // A single layer in mask mode loses only its mask, so it stays selected.
    if (top.size() == 1 && layer->maskMode) {
      next = layer;
      break;
    }
    Layer* before = layer->previousSibling();
    Layer* after = layer->nextSibling();
    if (before && !selected(before)) next = before;
    else if (after && !selected(after)) next = after;
    if (next) break;
  }
  if (!next) {
    for (Layer* layer : top)
      if (layer->parent && !selected(layer->parent)) {
        next = layer->parent;
        break;
      }
  }
  SmartReference<Layer> keepNext(next);
  for (Layer* layer : top) {
    // With several layers selected each is removed whole, so mask mode is switched off first.
    if (top.size() > 1) layer->maskMode = false;
    deleteLayer(layer);
  }
  clearSelection();
  // When only the root is left as a candidate, the selection stays empty.
  if (next && !next->isRoot()) selectLayer(next);
  validate();
}

void LayerProject::deleteSelectedMasks() {
  softLabel("Delete Mask");
  std::vector<SmartReference<Layer>> former = selection;
  for (const SmartReference<Layer>& layer : former) {
    for (const SmartReference<Layer>& mask : layer->masks) mask->parent = nullptr;
    layer->masks.clear();
    if (layer->maskBaseEffect) {
      layer->setMaskBaseEffect(nullptr);
      layer->maskMode = false;
    }
  }
  clearSelection();
  // A selected layer that was itself a mask of another selected one has just been detached, so
  // only layers still in the project are selected again.
  for (const SmartReference<Layer>& layer : former)
    if (layer->getProject() == this) selectLayer(layer.get());
  dirty = true;
}

// Places the copy in the same list, right after its source, and leaves selection and step name to
// the caller. The root has no parent and cannot be duplicated.
SmartReference<Layer> LayerProject::duplicateLayer(Layer* p_source) {
  if (!p_source || !p_source->parent) return nullptr;
  SmartReference<Layer> copy(new Layer());
  copy->copyFrom(*p_source);
  copy->resolveResources();
  makeLayerNameUnique(*copy);
  if (sitsInMaskList(*p_source)) p_source->parent->insertMask(copy, p_source);
  else p_source->parent->insertChild(copy, p_source);
  // Now that the copy is in the tree, its name is checked against all the others, the source's
  // included: a copy named "Rust" becomes "Rust 2".
  makeLayerNameUnique(*copy);
  dirty = true;
  return copy;
}

void LayerProject::duplicateSelection() {
  softLabel("Duplicate Layer");
  std::vector<SmartReference<Layer>> copies;
  for (Layer* layer : topmostLayers(selection))
    if (SmartReference<Layer> copy = duplicateLayer(layer)) copies.push_back(copy);
  if (!copies.empty()) {
    clearSelection();
    for (const SmartReference<Layer>& copy : copies) selectLayer(copy.get());
  }
  validate();
  pendingChannelThumbnails |= channelMask;
  // Marks the active channel and channel 0, the Mask channel: active channel 2 gives 4 | 1 = 5. An
  // index of 24 or more falls back to bit 0 alone, which keeps the shift in range.
  pendingLayerThumbnails |= (1u << (activeChannel < kProjectChannels ? activeChannel : 0)) | 1u;
}

// One request is shared by all projects, and a later one overwrites it. The reference lets the
// reader set it back to 0.
uint32_t& pendingToolRequest() {
  static uint32_t request = 0;
  return request;
}

}  // namespace orvo
