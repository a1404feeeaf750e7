/*
 * Keeps the layer tree of a project: edits it, answers questions about it and walks it for
 * resources, events, units, memory and mask caches. A layer holds its children and masks by
 * reference, while their parent and an effect's owner are plain pointers back, so an edit must
 * keep both directions in step. Insertion checks the nesting limit before it changes anything,
 * then detaches the layer from its old parent and lists it under the new one. Bit 0 of a channel
 * mask marks mask content. Climbs towards the root are bounded, so a looped parent chain cannot
 * hang them.
 */
#include "layers/layer.h"

#include <algorithm>

#include "core/actionnames.h"
#include "core/log.h"
#include "cpr/render.h"
#include "layers/constanteffectstandin.h"
#include "layers/maskbasecolor.h"
#include "layers/layeridcounter.h"
#include "layers/layerproject.h"
#include "layers/projectmemoryreport.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// The range test comes first because shifting a 32-bit value by a negative count or by 32 and more
// is undefined.
bool hasBit(uint32_t p_mask, int p_channel) { return p_channel >= 0 && p_channel < 32 && ((p_mask >> p_channel) & 1u); }

int indexIn(const std::vector<SmartReference<Layer>>& p_list, const Layer* p_layer) {
  for (size_t i = 0; i < p_list.size(); ++i) {
    if (p_list[i].get() == p_layer) return int(i);
  }
  return -1;
}

// The levels below p_layer (0 without children or masks), counted no further than the limit.
int levelsBelow(const Layer& p_layer, int p_depth) {
  // Ends the recursion even in a looped tree. The count can still reach kLayerMaxNesting + 1,
  // which is enough for canHold to refuse.
  if (p_depth > kLayerMaxNesting) return 0;
  int levels = 0;
  for (const auto* list : {&p_layer.children, &p_layer.masks})
    for (const SmartReference<Layer>& sub : *list) levels = std::max(levels, 1 + levelsBelow(*sub, p_depth + 1));
  return levels;
}

// Callers run this before they detach the layer, so a refused layer stays where it was.
bool refuseTooDeep(const Layer& p_parent, const Layer& p_layer) {
  if (p_parent.canHold(p_layer)) return false;
  logError("layer %s would lie more than %d levels below the root; it is not placed", p_layer.name.c_str(),
           kLayerMaxNesting);
  return true;
}

}  // namespace

// A new layer takes a fresh id at once, so a clone never shares the uid of its source. Channel 1
// starts with blend mode 1, the others with 0.
Layer::Layer() : uid(nextLayerId()) {
  for (int c = 0; c < kLayerChannels; ++c) {
    blendMode[c] = c == 1 ? 1 : 0;
    channelOpacity[c] = 1.0f;
  }
}

// Effects, children and masks are counted references and may outlive this layer, so their plain
// pointers back to it are cleared. The comparison with this spares those that already belong to
// another layer.
Layer::~Layer() {
  if (contentEffect && contentEffect->owner == this) contentEffect->owner = nullptr;
  if (maskBaseEffect && maskBaseEffect->owner == this) maskBaseEffect->owner = nullptr;
  for (SmartReference<Layer>& child : children) {
    if (child && child->parent == this) child->parent = nullptr;
  }
  for (SmartReference<Layer>& mask : masks) {
    if (mask && mask->parent == this) mask->parent = nullptr;
  }
}

// ---- Construction and copying

SmartReference<Layer> Layer::clone(const Layer& p_source) {
  SmartReference<Layer> copy(new Layer());
  copy->copyFrom(p_source);
  return copy;
}

// Makes a deep copy: effects are cloned and sublayers go through clone, which calls this again.
// Sublayers are appended to the lists, so the target should be an empty layer like the one clone
// passes. The uid stays the target's own.
void Layer::copyFrom(const Layer& p_source) {
  name = p_source.name;
  maskMode = p_source.maskMode;
  visible = p_source.visible;
  masksExpanded = p_source.masksExpanded;
  groupExpanded = p_source.groupExpanded;
  std::copy(p_source.blendMode, p_source.blendMode + kLayerChannels, blendMode);
  std::copy(p_source.channelOpacity, p_source.channelOpacity + kLayerChannels, channelOpacity);
  opacityMultiplier = p_source.opacityMultiplier;
  channelMask = p_source.channelMask;
  projectHeldChannels = p_source.projectHeldChannels;
  setMaskBaseEffect(p_source.maskBaseEffect ? p_source.maskBaseEffect->clone() : nullptr);
  setContentEffect(p_source.contentEffect ? p_source.contentEffect->clone() : nullptr);
  // Only the size and format of the thumbnails carry over, not their pixels. No copied sublayer is
  // listed yet, so this call allocates for this layer alone and each sublayer's clone sees to its
  // own.
  if (p_source.contentThumbnail) {
    allocateThumbnails(p_source.contentThumbnail->description);
  }
  for (const SmartReference<Layer>& child : p_source.children) {
    SmartReference<Layer> copy = clone(*child);
    copy->parent = this;
    children.push_back(copy);
  }
  for (const SmartReference<Layer>& mask : p_source.masks) {
    SmartReference<Layer> copy = clone(*mask);
    copy->parent = this;
    masks.push_back(copy);
  }
}

// Takes the blend and channel settings and, when both content effects have the same type tag,
// moves the other layer's effect over instead of cloning it. After such a move r_other has no
// content effect left, which is why it is not const.
void Layer::copySettingsFrom(Layer& r_other) {
  std::copy(r_other.blendMode, r_other.blendMode + kLayerChannels, blendMode);
  std::copy(r_other.channelOpacity, r_other.channelOpacity + kLayerChannels, channelOpacity);
  opacityMultiplier = r_other.opacityMultiplier;
  channelMask = r_other.channelMask;
  projectHeldChannels = r_other.projectHeldChannels;
  if (contentEffect && r_other.contentEffect && contentEffect->typeTag() == r_other.contentEffect->typeTag()) {
    // Keeps the old effect alive past the assignment, since adoptIdentity still reads from it.
    SmartReference<Effect> replaced = contentEffect;
    contentEffect = r_other.contentEffect;
    r_other.contentEffect.release();
    contentEffect->owner = this;
    contentEffect->adoptIdentity(*replaced);
    if (replaced->owner == this) replaced->owner = nullptr;
  }
}

// ---- Tree editing

void Layer::placeInList(std::vector<SmartReference<Layer>>& r_list, SmartReference<Layer> p_layer,
                        const Layer* p_after) {
  // A layer already in the list is left at its present place, so it cannot be listed twice.
  if (indexIn(r_list, p_layer.get()) >= 0) return;
  // Three cases: a listed p_after puts the layer right behind it (behind index 1 means index 2),
  // p_after equal to this layer puts it first, and anything else, null included, appends it.
  const int afterIndex = p_after ? indexIn(r_list, p_after) : -1;
  if (afterIndex >= 0) {
    r_list.insert(r_list.begin() + afterIndex + 1, std::move(p_layer));
  } else if (p_after == this) {
    r_list.insert(r_list.begin(), std::move(p_layer));
  } else {
    r_list.push_back(std::move(p_layer));
  }
}

void Layer::insertChild(SmartReference<Layer> p_layer, const Layer* p_after) {
  if (!p_layer || p_layer.get() == this || refuseTooDeep(*this, *p_layer)) return;
  const bool intoMaskStack = isInMaskStack();
  // Bit 0 shows that the layer comes from a mask stack, where its channel mask says nothing about
  // project channels. Its subtree therefore gets a new mask: 1 inside a mask stack, else the
  // project's channels, or the default when no project is reached.
  if (p_layer->channelMask & 1u) {
    uint32_t mask = kLayerDefaultChannelMask;
    if (intoMaskStack) {
      mask = 1;
    } else if (LayerProject* owner = getProject()) {
      mask = owner->channelMask & 0xffffffu;
    }
    p_layer->setChannelMaskRecursive(mask);
  }
  // Detaching must come before the new parent is set, because removeChild clears the parent
  // pointer. It also comes before placeInList looks up p_after, so the position is right when a
  // layer moves within its own list. The p_layer reference keeps the layer alive in between.
  if (p_layer->parent) p_layer->parent->removeChild(p_layer.get());
  if (intoMaskStack) {
    p_layer->channelMask = 1;
  } else {
    p_layer->channelMask &= ~1u;
  }
  p_layer->parent = this;
  placeInList(children, std::move(p_layer), p_after);
}

// Works like insertChild, but the layer and its children are cut down to channel bit 0, whatever
// they affected before.
void Layer::insertMask(SmartReference<Layer> p_layer, const Layer* p_after) {
  if (!p_layer || p_layer.get() == this || refuseTooDeep(*this, *p_layer)) return;
  if (p_layer->parent) p_layer->parent->removeChild(p_layer.get());
  p_layer->parent = this;
  p_layer->setChannelMaskRecursive(1);
  // The first mask brings a base effect with it, the value the mask stack starts from; one already
  // present is kept.
  if (!maskBaseEffect) setMaskBaseEffect(createEffect(effectTag("BASE"), this));
  placeInList(masks, std::move(p_layer), p_after);
}

void Layer::addLayer(SmartReference<Layer> p_layer, const Layer* p_after) {
  if (maskMode) {
    insertMask(std::move(p_layer), p_after);
  } else {
    insertChild(std::move(p_layer), p_after);
  }
}

// Looks in the children first and then in the masks. A layer found in neither list is left alone,
// with its parent pointer unchanged.
void Layer::removeChild(Layer* p_layer) {
  if (!p_layer) return;
  // Keep the layer alive until its parent pointer is cleared.
  SmartReference<Layer> keep(p_layer);
  int at = indexIn(children, p_layer);
  if (at >= 0) {
    children.erase(children.begin() + at);
  } else {
    at = indexIn(masks, p_layer);
    if (at < 0) return;
    masks.erase(masks.begin() + at);
  }
  p_layer->parent = nullptr;
}

// Follows children only, so masks hung on these layers keep their own channel mask.
void Layer::setChannelMaskRecursive(uint32_t p_mask) {
  channelMask = p_mask;
  for (SmartReference<Layer>& child : children) child->setChannelMaskRecursive(p_mask);
}

// Applies the project's enabled channels to the subtree without losing what a layer had chosen.
// With channelMask 0b0110 and a project mask of 0b0010, the layer keeps 0b0010 and holds 0b0100;
// once the project enables 0b0110 again, the held bit returns and nothing is held. The root simply
// takes the project's mask.
void Layer::restrictChannels(uint32_t p_projectMask) {
  if (isRoot()) {
    channelMask = p_projectMask & 0xffffffu;
  } else {
    const uint32_t enabled = p_projectMask & 0xffffffu;
    // What the project took away earlier and enables again comes back; what it takes away now
    // is held until then.
    const uint32_t wanted = (channelMask | projectHeldChannels) & 0xffffffu;
    channelMask = wanted & enabled;
    projectHeldChannels = wanted & ~enabled;
    // A "PINT" layer outside the mask stacks has no choice of its own here: it takes all enabled
    // channels and holds none back.
    if (contentEffect && contentEffect->typeTag() == effectTag("PINT") && !isMask() && !isInMaskStack()) {
      channelMask = enabled;
      projectHeldChannels = 0;
    }
  }
  for (SmartReference<Layer>& child : children) child->restrictChannels(p_projectMask);
}

void Layer::setMaskDisabled(bool p_disabled) {
  setPendingActionNameIfNone(p_disabled ? "Layer Mask Disabled" : "Layer Mask Enabled");
  maskDisabled = p_disabled;
}

// Gives the whole subtree, effects included, new ids.
void Layer::reassignUids() {
  uid = nextLayerId();
  if (contentEffect) contentEffect->uid = nextLayerId();
  if (maskBaseEffect) maskBaseEffect->uid = nextLayerId();
  for (SmartReference<Layer>& child : children) child->reassignUids();
  for (SmartReference<Layer>& mask : masks) mask->reassignUids();
}

// The old effect is disowned before the new one is claimed, so passing the effect already held
// still ends with this layer as its owner.
void Layer::setContentEffect(SmartReference<Effect> p_effect) {
  if (contentEffect && contentEffect->owner == this) contentEffect->owner = nullptr;
  contentEffect = std::move(p_effect);
  if (contentEffect) contentEffect->owner = this;
}

void Layer::setMaskBaseEffect(SmartReference<Effect> p_effect) {
  if (maskBaseEffect && maskBaseEffect->owner == this) maskBaseEffect->owner = nullptr;
  maskBaseEffect = std::move(p_effect);
  if (maskBaseEffect) maskBaseEffect->owner = this;
}

// ---- Queries

LayerProject* Layer::getProject() const {
  // Only the root's project pointer is read, so a layer cut off from the tree answers with that of
  // its own topmost ancestor. Null also comes back when the climb exceeds kLayerMaxDepth.
  const Layer* at = this;
  for (int steps = 0; at->parent; ++steps) {
    if (steps >= kLayerMaxDepth) return nullptr;
    at = at->parent;
  }
  return at->project;
}

bool Layer::isMask() const { return parent && indexIn(parent->masks, this) >= 0; }

// True for a mask itself and for anything below one, at any depth within the step limit.
bool Layer::isInMaskStack() const {
  const Layer* at = this;
  for (int steps = 0; at->parent && steps < kLayerMaxDepth; ++steps) {
    if (at->isMask()) return true;
    at = at->parent;
  }
  return false;
}

// Answers the layer whose mask list holds this layer or its nearest ancestor that is a mask. For a
// child of a group that is a mask of layer A, the answer is A.
Layer* Layer::getMaskOwner() const {
  const Layer* at = this;
  for (int steps = 0; at->parent && steps < kLayerMaxDepth; ++steps) {
    if (at->isMask()) return at->parent;
    at = at->parent;
  }
  return nullptr;
}

// Adds up this layer's depth below the root, one level for the new layer, the extra levels between
// them and the deepest branch under it. The root taking a layer that has one mask gives 0 + 1 + 0
// + 1 = 2. The climb may stop one past the limit because the sum is then too large anyway.
bool Layer::canHold(const Layer& p_layer, int p_levelsBetween) const {
  int depth = 0;
  for (const Layer* at = this; at->parent && depth <= kLayerMaxNesting; at = at->parent) ++depth;
  return depth + 1 + std::max(p_levelsBetween, 0) + levelsBelow(p_layer, 0) <= kLayerMaxNesting;
}

// Climbs from the other layer's parent, so a layer is not its own ancestor; contains, which
// searches downwards, does count the layer itself.
bool Layer::isAncestorOf(const Layer* p_other) const {
  if (!p_other) return false;
  const Layer* at = p_other->parent;
  for (int steps = 0; at && steps < kLayerMaxDepth; ++steps) {
    if (at == this) return true;
    at = at->parent;
  }
  return false;
}

bool Layer::contains(const Layer* p_other) const {
  if (p_other == this) return true;
  for (const SmartReference<Layer>& child : children) {
    if (child->contains(p_other)) return true;
  }
  for (const SmartReference<Layer>& mask : masks) {
    if (mask->contains(p_other)) return true;
  }
  return false;
}

// A group is a layer without a content effect. The root is left out by the test for at->parent, so
// layers directly under it are not in a group.
bool Layer::isInGroup() const {
  const Layer* at = parent;
  for (int steps = 0; at && at->parent && steps < kLayerMaxDepth; ++steps) {
    if (!at->contentEffect) return true;
    at = at->parent;
  }
  return false;
}

bool Layer::isAdjustment() const { return contentEffect && contentEffect->isAdjustment(); }

uint32_t Layer::contentTypeTag() const { return contentEffect ? contentEffect->typeTag() : 0; }

// Stays within the list that holds this layer: the last child has no next sibling even when the
// parent also has masks.
Layer* Layer::nextSibling() const {
  if (!parent) return nullptr;
  for (const std::vector<SmartReference<Layer>>* list : {&parent->children, &parent->masks}) {
    const int at = indexIn(*list, this);
    if (at >= 0) return at + 1 < int(list->size()) ? (*list)[at + 1].get() : nullptr;
  }
  return nullptr;
}

Layer* Layer::previousSibling() const {
  if (!parent) return nullptr;
  for (const std::vector<SmartReference<Layer>>* list : {&parent->children, &parent->masks}) {
    const int at = indexIn(*list, this);
    if (at >= 0) return at > 0 ? (*list)[at - 1].get() : nullptr;
  }
  return nullptr;
}

// Within a mask stack the switch of the layer that owns the mask decides, not the flag of the mask
// or of a layer inside it.
bool Layer::isMaskDisabledEffective() const {
  if (isRoot() || !isInMaskStack()) return maskDisabled;
  const Layer* owner = getMaskOwner();
  return owner ? owner->maskDisabled : maskDisabled;
}

// The fallback of 1 keeps affectsChannel from treating a layer as hidden when its base effect has
// no base colour.
float Layer::maskBaseValue() const {
  const MaskBaseColor* base = maskBaseColorOf(maskBaseEffect.get());
  return base ? base->maskValue() : 1.0f;
}

// Tells whether the layer contributes to a channel. With p_testVisibility it first rules out
// layers that cannot show: hidden ones, those whose opacity product is zero or less, and those
// whose mask is a plain base value of 0 with no masks on top. Hidden ancestors are not looked at.
bool Layer::affectsChannel(int p_channel, bool p_testVisibility) const {
  if (p_channel < 0 || p_channel >= kLayerChannels) return false;
  if (isRoot()) return p_channel == 0 || hasBit(channelMask, p_channel);
  if (p_testVisibility) {
    if (!visible) return false;
    if (channelOpacity[p_channel] * opacityMultiplier <= 0.0f) return false;
    if (maskBaseEffect && maskBaseValue() == 0.0f && masks.empty()) return false;
  }
  // A group counts for channel 0 at once, and for another channel as soon as one child does.
  if (!contentEffect) {
    if (p_channel == 0) return true;
    for (const SmartReference<Layer>& child : children) {
      if (child->affectsChannel(p_channel, p_testVisibility)) return true;
    }
  }
  uint32_t result = channelMask;
  const Layer* at = parent;
  for (int steps = 0; at && steps < kLayerMaxDepth; ++steps) {
    // Ancestors with a content effect narrow the channels, groups do not. A layer with 0b0110
    // under such a parent with 0b0100 is left with 0b0100.
    if (at->contentEffect) result &= at->channelMask;
    at = at->parent;
  }
  // Bit 0 is put back after the narrowing, since a layer with mask content or a mask of its own
  // affects channel 0 whatever its ancestors allow.
  if (channelMask & 1u) result |= 1u;
  if (maskBaseEffect || !masks.empty()) result |= 1u;
  return hasBit(result, p_channel);
}

bool Layer::anyChildAffectsChannel(int p_channel) const {
  for (const SmartReference<Layer>& child : children) {
    if (child->affectsChannel(p_channel, true)) return true;
  }
  return false;
}

// A hidden layer ends the search for its whole subtree, so geometry used only below it does not
// count.
bool Layer::dependsOnGeometry() const {
  if (!visible) return false;
  if (contentEffect && contentEffect->usesPositionalData()) return true;
  for (const SmartReference<Layer>& mask : masks) {
    if (mask->dependsOnGeometry()) return true;
  }
  for (const SmartReference<Layer>& child : children) {
    if (child->dependsOnGeometry()) return true;
  }
  return false;
}

uint32_t Layer::channelsUsingMaterial(const MaterialResource* p_material, bool p_flag) const {
  if (!p_material || !contentEffect) return 0;
  uint32_t channels = 0xffffffu | contentEffect->refreshMaterial(p_material, p_flag);
  if (maskBaseEffect) maskBaseEffect->refreshMaterial(p_material, p_flag);
  for (const SmartReference<Layer>& child : children) channels |= child->channelsUsingMaterial(p_material, p_flag);
  for (const SmartReference<Layer>& mask : masks) {
    if (mask->channelsUsingMaterial(p_material, p_flag) != 0) channels |= 1u;
  }
  return channels;
}

const Layer* Layer::findHierarchyError() const { return findHierarchyErrorAt(0); }

// Returns the first layer found at fault, children before masks, or null for a sound tree. The
// climb comes first: it finds loops in the parent pointers and reaches the top, whose project is
// then checked.
const Layer* Layer::findHierarchyErrorAt(int p_depth) const {
  const Layer* at = parent;
  const Layer* top = this;
  for (int steps = 0; at; ++steps) {
    if (at == this || steps >= kLayerMaxDepth) {
      logError("Layer hierarchy loop detected for layer:  %s", name.c_str());
      return this;
    }
    top = at;
    at = at->parent;
  }
  if (!top->project) {
    logError("Layer %s not connected to project", name.c_str());
    return this;
  }
  // The climb cannot see a loop that exists only in the child and mask lists; the depth of the
  // descent catches that one.
  if (p_depth > kLayerMaxDepth) {
    logError("Layer hierarchy loop detected for layer:  %s", name.c_str());
    return this;
  }
  for (const SmartReference<Layer>& child : children) {
    if (const Layer* error = child->findHierarchyErrorAt(p_depth + 1)) return error;
  }
  for (const SmartReference<Layer>& mask : masks) {
    if (const Layer* error = mask->findHierarchyErrorAt(p_depth + 1)) return error;
  }
  return nullptr;
}

// ---- Traversals

void Layer::resolveResources() {
  if (maskBaseEffect) maskBaseEffect->resolveResources();
  if (contentEffect) contentEffect->resolveResources();
  for (SmartReference<Layer>& mask : masks) mask->resolveResources();
  for (SmartReference<Layer>& child : children) child->resolveResources();
}

void Layer::broadcastEvent(const Event& p_event) {
  if (maskBaseEffect) maskBaseEffect->handleEvent(p_event);
  if (contentEffect) contentEffect->handleEvent(p_event);
  for (SmartReference<Layer>& mask : masks) mask->broadcastEvent(p_event);
  for (SmartReference<Layer>& child : children) child->broadcastEvent(p_event);
}

// p_skipPaint leaves out just the content effect of "PINT" layers; their base effect and sublayers
// are still collected.
void Layer::collectResources(std::vector<SmartReference<Resource>>& r_list, bool p_skipPaint) const {
  if (maskBaseEffect) {
    maskBaseEffect->collectTextures(r_list);
    maskBaseEffect->collectMaterials(r_list);
  }
  if (contentEffect && !(p_skipPaint && contentEffect->typeTag() == effectTag("PINT"))) {
    contentEffect->collectTextures(r_list);
    contentEffect->collectMaterials(r_list);
  }
  for (const SmartReference<Layer>& mask : masks) mask->collectResources(r_list, p_skipPaint);
  for (const SmartReference<Layer>& child : children) child->collectResources(r_list, p_skipPaint);
}

// Filters the result of collectResources. The type code is checked before the static_cast, which
// has no check of its own, and a texture already in r_list is not added again, so the caller can
// gather several layers into one list.
void Layer::collectTextures(std::vector<SmartReference<TextureResource>>& r_list) const {
  std::vector<SmartReference<Resource>> found;
  collectResources(found, false);
  for (const SmartReference<Resource>& resource : found) {
    if (!resource || resource->typeCode() != RESOURCE_TEXTURE) continue;
    auto* texture = static_cast<TextureResource*>(resource.get());
    if (std::find_if(r_list.begin(), r_list.end(), [&](const SmartReference<TextureResource>& t) { return t.get() == texture; }) ==
        r_list.end())
      r_list.emplace_back(texture);
  }
}

void Layer::collectMaterials(std::vector<SmartReference<MaterialResource>>& r_list) const {
  std::vector<SmartReference<Resource>> found;
  collectResources(found, false);
  for (const SmartReference<Resource>& resource : found) {
    if (!resource || resource->typeCode() != RESOURCE_MATERIAL) continue;
    auto* material = static_cast<MaterialResource*>(resource.get());
    if (std::find_if(r_list.begin(), r_list.end(), [&](const SmartReference<MaterialResource>& m) { return m.get() == material; }) ==
        r_list.end())
      r_list.emplace_back(material);
  }
}

void Layer::setColorTagRecursive(uint8_t p_tag) {
  colorTag = p_tag;
  for (SmartReference<Layer>& child : children) child->setColorTagRecursive(p_tag);
  for (SmartReference<Layer>& mask : masks) mask->setColorTagRecursive(p_tag);
}

// Searches depth first, children before masks, and compares layer ids only, not those of the
// effects. Null when nothing matches.
Layer* Layer::findByUID(uint64_t p_uid) {
  if (uid == p_uid) return this;
  for (const auto* list : {&children, &masks})
    for (const SmartReference<Layer>& sub : *list)
      if (Layer* found = sub->findByUID(p_uid)) return found;
  return nullptr;
}

// Each layer copies its parent's tag before the walk goes down, so the tag of the starting layer's
// parent reaches the whole subtree. Started at the root, it spreads the root's own tag.
void Layer::inheritColorTag() {
  if (contentEffect) contentEffect->updateMaskState();
  if (maskBaseEffect) maskBaseEffect->updateMaskState();
  if (parent) colorTag = parent->colorTag;
  for (SmartReference<Layer>& mask : masks) mask->inheritColorTag();
  for (SmartReference<Layer>& child : children) child->inheritColorTag();
}

// Reaches content effects of this layer and its children; masks are not visited.
void Layer::notifyChannelGrayscale(int p_channel, bool p_grayscale) {
  for (SmartReference<Layer>& child : children) child->notifyChannelGrayscale(p_channel, p_grayscale);
  if (contentEffect) contentEffect->setGradientGray(p_channel, p_grayscale);
}

void Layer::scaleWorldUnits(float p_factor) {
  if (contentEffect) contentEffect->scaleUnits(p_factor);
  if (maskBaseEffect) maskBaseEffect->scaleUnits(p_factor);
  for (SmartReference<Layer>& child : children) child->scaleWorldUnits(p_factor);
  for (SmartReference<Layer>& mask : masks) mask->scaleWorldUnits(p_factor);
}

void Layer::reportMemory(ProjectMemoryReport& r_report) const {
  if (maskBaseEffect) maskBaseEffect->reportMemory(r_report);
  if (contentEffect) contentEffect->reportMemory(r_report);
  r_report.addBuffer(maskThumbnail.get(), ProjectMemoryReport::kThumbnails);
  r_report.addBuffer(contentThumbnail.get(), ProjectMemoryReport::kThumbnails);
  r_report.addBuffer(maskResult.get(), ProjectMemoryReport::kMaskCaches);
  r_report.addBuffer(maskTiles.pages.get(), ProjectMemoryReport::kMaskCaches);
  r_report.addBuffer(maskTiles.lookup.get(), ProjectMemoryReport::kMaskCaches);
  for (const SmartReference<Layer>& mask : masks) mask->reportMemory(r_report);
  for (const SmartReference<Layer>& child : children) child->reportMemory(r_report);
}

namespace {

// A thumbnail the Layers window shows: a texture on the device the thumbnail renders draw into,
// transparent until they do; texels in memory only where there is no device.
SmartReference<BufferPool::Buffer> makeThumbnail(const BufferPool::Description& p_description) {
  SmartReference<BufferPool::Buffer> thumbnail = BufferPool::create(p_description);
  if (cpr::Render::isInitialized()) thumbnail->allocate(p_description.width, p_description.height);
  // The test is on the texture and not on the device, so a device allocation that yields no
  // texture also falls back to memory.
  if (!thumbnail->hasGpuTexture()) thumbnail->allocate();
  return thumbnail;
}

}  // namespace

// Fills in missing thumbnails only; an existing one stays even if its description differs.
void Layer::allocateThumbnails(const BufferPool::Description& p_description) {
  if (!contentThumbnail) contentThumbnail = makeThumbnail(p_description);
  if (!maskThumbnail) maskThumbnail = makeThumbnail(p_description);
  for (SmartReference<Layer>& child : children) child->allocateThumbnails(p_description);
  for (SmartReference<Layer>& mask : masks) mask->allocateThumbnails(p_description);
}

// Returns the subtree to the state before any mask was rendered. The hashes go back to the basis
// together with the buffers they describe, and coverage becomes full and the mean 1, the values of
// an unmasked layer.
void Layer::resetMaskCache() {
  maskResult.release();
  cachedMask.release();
  maskKey = kLayerHashBasis;
  maskResultHash = kLayerHashBasis;
  maskTilesHash = kLayerHashBasis;
  maskTiles.clear();
  coverage.setFull();
  coverage.key = 0xffffffffffffffffull;
  maskMean = 1.0f;
  for (SmartReference<Layer>& child : children) child->resetMaskCache();
  for (SmartReference<Layer>& mask : masks) mask->resetMaskCache();
}

// Frees the same buffers and hashes as resetMaskCache but leaves coverage and maskMean as last
// computed.
void Layer::releaseMaskCache() {
  maskResult.release();
  cachedMask.release();
  maskKey = kLayerHashBasis;
  maskTiles.clear();
  maskResultHash = kLayerHashBasis;
  maskTilesHash = kLayerHashBasis;
  for (SmartReference<Layer>& mask : masks) mask->releaseMaskCache();
  for (SmartReference<Layer>& child : children) child->releaseMaskCache();
}

// Only groups add tool codes; a layer with a content effect leaves the list untouched.
void Layer::collectDefaultTools(std::vector<uint32_t>& r_codes) const {
  if (contentEffect) return;
  for (const char* code : {"LPMS", "LPME", "LPPL", "LPPS", "LPFS", "LPUS", "LPCS", "WAND"}) {
    r_codes.push_back(effectTag(code));
  }
}

}  // namespace orvo
