/*
 * Holds the state of a layer project: the layer tree and selection, map options, input maps,
 * linked materials and GPU buffers, with one project at a time being the current one. Edits mark
 * the project dirty or go through requestUpdate, which merges flags into one pending update and
 * hands the request on; nothing is requested while the project is loading. Option changes pass
 * through setMapOptions, which rescales dependent sizes, relinks materials and rebuilds the
 * channel buffers in a fixed order. Materials are kept by name and looked up at each use, so a
 * name may outlive its resource. releaseGPUData reduces the channels to constant colours, and
 * makeResident brings the GPU state back.
 */
#include "layers/paintlayercontent.h"
#include "layers/layerproject.h"
#include "layers/projectmaplinks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/eventqueue.h"
#include "core/log.h"
#include "cpr/render.h"
#include "gui/layerchannels.h"
#include "layers/compositor.h"
#include "layers/effect.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layertreeops.h"
#include "layers/projectmemoryreport.h"
#include "material/materialevents.h"
#include "material/matfieldtexture.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/sceneobject.h"

namespace orvo {

// Receives every request that requestUpdate lets through, with the flags of that request alone and
// not the merged ones.
void fileProjectUpdate(LayerProject* p_project, uint32_t p_flags, const char* p_reason);

namespace {

// The widest and tallest image an output map is exported at.
constexpr int32_t kLargestExportSide = 16384;

// Returned by reference so that setCurrentProject and the destructor can write it. The pointer
// owns nothing, so the destructor has to clear it when the current project goes away.
LayerProject*& currentProjectSlot() {
  static LayerProject* project = nullptr;
  return project;
}

// Packs the first character into the highest byte: "FULL" gives 0x46554C4C. It reads exactly four
// characters, so shorter text is not allowed. The uint8_t casts keep characters above 127 from
// sign-extending into the other bytes.
uint32_t fourCCTag(const char* p_text) {
  return uint32_t(uint8_t(p_text[0])) << 24 | uint32_t(uint8_t(p_text[1])) << 16 | uint32_t(uint8_t(p_text[2])) << 8 |
         uint32_t(uint8_t(p_text[3]));
}

}  // namespace

LayerProject* currentProject() { return currentProjectSlot(); }

// Null is allowed and leaves no current project. Selecting the project that is already current
// returns at once, without refreshing its maps or activating it again.
void setCurrentProject(LayerProject* p_project) {
  LayerProject*& slot = currentProjectSlot();
  if (slot == p_project) return;
  // Hands the layer code its access to the current project and its channel mask. The lambda reads
  // its argument without a null check, so it must be given a project.
  setLayerProjectQueries(currentProject, [](const LayerProject* p) { return p->channelMask; });
  if (slot) {
    // The previous project gives back its cached inputs; its channel data stay.
    for (InputMap& map : slot->inputMaps) map.resetLoadState();
  }
  // The slot changes before the calls below, so whatever they run already gets the new project
  // from currentProject().
  slot = p_project;
  if (p_project && p_project->owner && p_project->owner->getScene())
    releaseOtherProjects(*p_project->owner->getScene(), p_project);
  if (p_project) {
    p_project->evicted = false;
    // False means refresh without loading; loading is left to activate(), which needs the GPU
    // device tested below.
    p_project->refreshInputMaps(false);
  }
  // With a GPU device the new current project loads its inputs and composites at once.
  if (p_project && cpr::Render::isInitialized()) p_project->activate();
  if (p_project) onLayerProjectSelected();
}

LayerProject::LayerProject() : root(new Layer()) {
  root->name = "Root";
  // The root's base colours are what every layer of the project blends over.
  root->setContentEffect(createEffect(effectTag("BASE"), root.get()));
  // A plain back pointer: the root does not keep the project alive, and the destructor resets it.
  root->project = this;
  root->channelMask = channelMask;
  compositorL = compositorF = fourCCTag("FULL");
  for (int i = 0; i < kInputSlots; ++i) {
    inputMaps[i].enabled = false;
    // The type of a slot equals its index; clearInputMap restores the same rule after a reset.
    inputMaps[i].type = i;
  }
  for (int i : {0, 1, 2, 3, 15}) inputMaps[i].shown = true;
  thumbnailDesc.width = thumbnailDesc.height = 128;
  thumbnailDesc.format.sRGB = false;
  thumbnailDesc.format.manualSRGB = false;
  thumbnailDesc.format.bitsPerChannel = 8;
  thumbnailDesc.format.channelCount = 4;
  for (int c = 0; c < kProjectChannels; ++c) {
    float value[4];
    defaultChannelValue(c, true, value);
    // The defaults are stored in the same form as measured averages, sums of 8-bit values with a
    // pixel count in sums[3]. A default of 0.5 becomes 128, which averageColor returns as 128 /
    // 255 = 0.502.
    for (int k = 0; k < 3; ++k) averageColors[c].sums[k] = uint32_t(value[k] * 255.0f + 0.5f);
    averageColors[c].sums[3] = 1;
    // releaseGPUData uses the sums only in state 1, so until then it takes the exact default and
    // not this rounded one.
    averageColors[c].state = 0;
  }
}

// Updates are cancelled first, so none is pending on a project being torn down. Materials are
// unlinked while the members are still whole, since the unlinking works on this project.
LayerProject::~LayerProject() {
  cancelUpdates();
  // Linked materials do not keep showing (and holding) the maps of a project that is gone.
  for (const SmartReference<MaterialResource>& material : collectMaterials())
    ProjectMapLinks::unlinkMaterial(*this, material.get(), false);
  replacedTextures.clear();
  liveCompositor = nullptr;
  finalCompositor = nullptr;
  if (currentProjectSlot() == this) currentProjectSlot() = nullptr;
  selection.clear();
  // The root is reference counted and can outlive the project through another holder, so it must
  // not keep a pointer to it. The comparison leaves a root alone that already belongs to another
  // project.
  if (root && root->project == this) root->project = nullptr;
}

// Divides each sum by 255 and by the count in sums[3]: a sum of 512 over 4 pixels gives 128 / 255
// = 0.502. A count of zero is read as one to avoid the division by zero. Alpha is reported as 1.
// The channel is not range checked, so callers pass a valid index.
void LayerProject::averageColor(int p_channel, float r_rgba[4]) const {
  const AverageColor& a = averageColors[p_channel];
  const float count = a.sums[3] ? float(a.sums[3]) : 1.0f;
  for (int k = 0; k < 3; ++k) r_rgba[k] = float(a.sums[k]) / 255.0f / count;
  r_rgba[3] = 1.0f;
}

// Channel 0 is never stored as the active channel; it is what activeChannelForSelection and
// activeChannelForEditing answer on the mask side. Passing 0 still marks the project dirty.
void LayerProject::setActiveChannel(int p_channel) {
  const bool changed = p_channel != 0 && p_channel != activeChannel;
  if (p_channel != 0) activeChannel = p_channel;
  dirty = true;
  // The layer thumbnails show the active channel: the next update redraws them.
  if (changed) requestUpdate(0x4, "Active channel changed");
}

// Applies new options in an order that matters: dependent sizes are worked out and old subroutines
// cleared while mapOptions still has the old values, then the options are replaced, the buffers
// rebuilt and the materials linked again. Requests for updates are held back while loading.
void LayerProject::setMapOptions(const ProjectMapOptions& p_options) {
  ProjectMapOptions next;
  next.copy(p_options);
  const ProjectMapOptions& old = mapOptions;
  // `old` refers to mapOptions itself, so after the assignment further down it reads as the new
  // options. Whatever is needed from the old state beyond that point, here the padding, the
  // preview undersampling and wasGray, has to be saved first.
  const int32_t oldPadding = old.paddingSize, oldPreview = old.previewUndersample;
  bool wasGray[kProjectChannels];
  for (int c = 0; c < kProjectChannels; ++c) wasGray[c] = channelBufferFormat(old.formats[c], 0).channelCount <= 2;
  const bool sizeChanged = next.projectWidth != old.projectWidth || next.projectHeight != old.projectHeight;
  // The export size follows the project's, within the sizes an export can write.
  const auto rescaled = [](int32_t p_output, int32_t p_next, int32_t p_old) {
    const double scaled = double(p_next) * double(p_output) / double(p_old);
    // Clamping before the cast keeps the value within range of the integer. Going from 2048 to
    // 8192 with an output of 8192 gives 32768, which is held at 16384.
    return int32_t(std::clamp(scaled, 1.0, double(kLargestExportSide)));
  };
  // Width and height scale independently, and an old side of zero is skipped because it is the
  // divisor.
  if (next.projectWidth != old.projectWidth && old.projectWidth > 0)
    exportPreset.outputWidth = rescaled(exportPreset.outputWidth, next.projectWidth, old.projectWidth);
  if (next.projectHeight != old.projectHeight && old.projectHeight > 0)
    exportPreset.outputHeight = rescaled(exportPreset.outputHeight, next.projectHeight, old.projectHeight);
  if (sizeChanged && old.projectWidth > 0 && old.projectHeight > 0) {
    // The ratio is one of areas, so its square root below gives the change in length. 2048x2048 to
    // 4096x4096 has ratio 4 and doubles the padding.
    const double ratio = (double(next.projectWidth) * next.projectHeight) / (double(old.projectWidth) * old.projectHeight);
    // A run of size changes (a plugin sets the width, then the height) scales the padding the
    // user chose, not each step's whole number, so going back restores it; a padding that
    // was set keeps at least one pixel.
    const bool unchanged = scaledPadding >= 0.0 && old.paddingSize == scaledPaddingRounded &&
                           next.paddingSize == old.paddingSize;
    // The unrounded value carries over between steps. Padding 1 going from 2048x2048 to 1024x1024
    // scales to 0.5 and is stored as 1; going back gives 0.5 * 2 = 1, where scaling the stored 1
    // would give 2. If the padding was changed by hand in between, that number is the new start.
    const double scaled = std::max(unchanged ? scaledPadding : double(next.paddingSize), 0.0) * std::sqrt(ratio);
    // Zero padding stays zero, and a negative one was raised to zero above. Other values end up
    // between 1 and 65535.
    next.paddingSize = scaled > 0.0 ? int32_t(std::clamp(std::lround(scaled), 1l, 65535l)) : 0;
    scaledPadding = scaled;
    scaledPaddingRounded = next.paddingSize;
    if (!loading) requestUpdate(32, "Project Options size change.");
  }
  if (next.viewportUndersample != old.viewportUndersample && !loading)
    requestUpdate(32, "Project Options undersample change.");
  // Bit mask of the channels whose material subroutines depend on what changed. A new workflow
  // alone gives channels 3 and 6 (0x48), a new parallax setting or handedness gives 1 and 10
  // (0x402), both together give 0x44A.
  uint32_t relink = 0;
  const bool workflow = next.reflectionWorkflow != old.reflectionWorkflow;
  if (next.useHeightAsParallax == old.useHeightAsParallax && next.tangentHandedness == old.tangentHandedness) {
    relink = workflow ? (1u << 3 | 1u << 6) : 0;
  } else {
    relink = (1u << 1 | 1u << 10) | (workflow ? (1u << 3 | 1u << 6) : 0);
  }
  // Channels the project does not have need no relinking; if nothing remains, no materials are
  // collected and both material loops are skipped.
  relink &= channelMask;
  const std::vector<SmartReference<MaterialResource>> linked = relink ? collectMaterials() : std::vector<SmartReference<MaterialResource>>();
  // Runs before mapOptions is replaced, so the subroutines are cleared under the settings they
  // were linked with. The second loop links the same list under the new ones.
  for (const SmartReference<MaterialResource>& material : linked) {
    if (ProjectMapLinks::clearChannelSubroutines(*this, material.get(), relink)) {
      ProjectMapLinks::refreshMaterialPanel(material.get());
      ProjectMapLinks::showChangedSubroutines(*this, material.get(), relink);
    }
    ProjectMapLinks::notifyLinkChange(material.get(), ProjectMapLinks::slotsForChannels(*this, relink));
  }
  bool formatsChanged = false;
  for (int c = 0; c < kProjectChannels; ++c) formatsChanged = formatsChanged || next.formats[c] != old.formats[c];
  // The calls below read the options from the project, so this must come before them and after the
  // clearing above.
  mapOptions = next;
  applyLinkedMeshSettings(oldPadding, oldPreview);
  for (int c : {2, 3, 11, 13, 14, 17, 18, 20}) {
    // Formats with up to two channels count as gray. Only crossing that border marks the project
    // dirty here: 1 to 4 channels does, 3 to 4 does not.
    if ((channelBufferFormat(mapOptions.formats[c], 0).channelCount <= 2) != wasGray[c]) dirty = true;
  }
  rebuildChannelBuffers();
  rebuildChannelThumbnails();
  // Linking waits until the channel buffers are rebuilt, so materials get the current textures.
  for (const SmartReference<MaterialResource>& material : linked) {
    ProjectMapLinks::linkMaterial(*this, material.get(), relink, true);
    ProjectMapLinks::rememberLinkedState(*this, material.get());
  }
  // Paint content follows the channels' new sizes and formats (a file being read brings its
  // own content, which is adapted when it is first painted).
  if ((sizeChanged || formatsChanged) && !loading && cpr::Render::isInitialized() && root) {
    forEachLayer([](Layer& r_layer) {
      // A layer can hold paint in its content and in its mask base, so both are tried; the cast
      // gives null for an absent effect or one of another kind.
      for (Effect* effect : {r_layer.contentEffect.get(), r_layer.maskBaseEffect.get()})
        if (auto* paint = dynamic_cast<PaintLayerContent*>(effect)) paint->adaptToProjectFormats();
    });
  }
}

// A null texture removes the selection image. The derived image is marked stale in both cases.
void LayerProject::setSelectionTexture(const SmartReference<TextureResource>& p_texture) {
  selectionTexture = p_texture;
  hasSelectionImage = bool(p_texture);
  selectionImageStale = true;
}

// Appends, so the layer selected first stays in front, where firstSelected finds it. Null and
// layers already selected change nothing and raise no flags.
void LayerProject::selectLayer(Layer* p_layer) {
  if (!p_layer) return;
  for (const SmartReference<Layer>& s : selection)
    if (s.get() == p_layer) return;
  selection.push_back(SmartReference<Layer>(p_layer));
  dirty = true;
  selectionChanged = true;
}

void LayerProject::deselectLayer(Layer* p_layer) {
  selection.erase(std::remove_if(selection.begin(), selection.end(),
                                 [&](const SmartReference<Layer>& s) { return s.get() == p_layer; }),
                  selection.end());
  dirty = true;
  selectionChanged = true;
}

void LayerProject::deselectDetached() {
  for (size_t k = selection.size(); k-- > 0;)
    if (!selection[k] || selection[k]->getProject() != this) deselectLayer(selection[k].get());
}

void LayerProject::clearSelection() {
  if (selection.empty()) return;
  selection.clear();
  dirty = true;
  selectionChanged = true;
}

// The front entry stands for the whole selection in the channel and effect queries below. The
// pointer is borrowed and may be null.
Layer* LayerProject::firstSelected() const { return selection.empty() ? nullptr : selection.front().get(); }

namespace {

// Looks only in the parent's masks and not in its children, which tells a mask from an ordinary
// sublayer. The root has no parent and is never a mask.
bool inMaskList(const Layer* p_layer) {
  const Layer* parent = p_layer ? p_layer->parent : nullptr;
  if (!parent) return false;
  for (const SmartReference<Layer>& mask : parent->masks)
    if (mask.get() == p_layer) return true;
  return false;
}

// A mask itself, or a layer whose parent lies in a mask stack.
bool maskSide(const Layer* p_layer) {
  if (inMaskList(p_layer)) return true;
  // Climbs through all ancestors, so a layer several groups deep inside a mask is found too.
  for (const Layer* up = p_layer ? p_layer->parent : nullptr; up; up = up->parent)
    if (inMaskList(up)) return true;
  return false;
}

// Numbers the tree in depth-first order, each layer before its masks and the masks before the
// children. With a mask M, a child A holding B, and a child C, the order is root 0, M 1, A 2, B 3,
// C 4. r_found must start at -1: a value of zero or more means found and stops the remaining
// recursion. The depth limit bounds the walk.
void flatIndex(const Layer* p_layer, const Layer* p_target, int& r_counter, int& r_found, int p_depth = 0) {
  if (!p_layer || r_found >= 0 || p_depth > kLayerMaxDepth) return;
  if (p_layer == p_target) {
    r_found = r_counter;
    return;
  }
  ++r_counter;
  for (const auto* list : {&p_layer->masks, &p_layer->children})
    for (const SmartReference<Layer>& sub : *list) flatIndex(sub.get(), p_target, r_counter, r_found, p_depth + 1);
}

}  // namespace

// Puts the layer that comes last in the tree walk first: with positions A 2, B 3 and C 4 the
// result is C, B, A. Layers not found under the root get -1 and go to the end. The front entry may
// change, and with it the answer of firstSelected.
void LayerProject::sortSelection() {
  auto position = [this](const Layer* p_layer) {
    int counter = 0, found = -1;
    flatIndex(root.get(), p_layer, counter, found);
    return found;
  };
  std::stable_sort(selection.begin(), selection.end(), [&](const SmartReference<Layer>& a, const SmartReference<Layer>& b) {
    return position(a.get()) > position(b.get());
  });
}

// In mask mode the effect being edited is the mask's base, otherwise the content. The result is
// null without a selection or when the layer has no such effect.
Effect* LayerProject::selectedEffect() const {
  const Layer* first = firstSelected();
  if (!first) return nullptr;
  return first->maskMode ? first->maskBaseEffect.get() : first->contentEffect.get();
}

int LayerProject::activeChannelForSelection() const {
  const Layer* first = firstSelected();
  return first && maskSide(first) ? 0 : activeChannel;
}

// Differs from activeChannelForSelection in that a layer switched to mask mode also counts as mask
// side, even when it lies in no mask stack itself.
int LayerProject::activeChannelForEditing() const {
  const Effect* effect = selectedEffect();
  const Layer* layer = effect ? effect->owner : firstSelected();
  if (layer && (maskSide(layer) || layer->maskMode)) return 0;
  return activeChannel;
}

// Gives 15 when nothing is selected or the channel is out of range, so callers need not test for a
// selection first.
int LayerProject::selectedLayerChannelValue() const {
  const Layer* first = firstSelected();
  if (!first) return 15;
  const int c = activeChannelForEditing();
  return c >= 0 && c < kProjectChannels ? first->blendMode[c] : 15;
}

// Returns the channel it resolved even when there was no layer to write to, so the result does not
// tell whether a value was stored.
int LayerProject::setSelectedLayerChannelValue(int p_value) {
  const int c = activeChannelForSelection();
  Layer* first = firstSelected();
  if (first && c >= 0 && c < kProjectChannels) {
    first->blendMode[c] = p_value;
    dirty = true;
  }
  return c;
}

// ---- input maps

void LayerProject::curvatureRemap(float r_value[4]) const {
  // Read with overrides, so a temporary curvature texture counts as well. The slot must have an
  // actual texture; a file name alone is not enough.
  const InputMap curvature = getInputMap(INPUT_CURVATURE, true);
  const bool has = curvature.enabled && curvature.texture;
  // Used as (v - r_value[0]) * r_value[1], this pair takes 4/255 to 0 and 1 to 1, as 255/251 is
  // the inverse of 1 - 4/255. Without a map the pair 0 and 1 leaves values as they are.
  r_value[0] = has ? 4.0f / 255.0f : 0.0f;
  r_value[1] = has ? 255.0f / 251.0f : 1.0f;
  r_value[2] = r_value[3] = 0.0f;
}

// Takes over settings only: input textures, layers and materials stay this project's own. Flips
// are copied just for the two normal map slots.
void LayerProject::copySettingsFrom(const LayerProject& p_other) {
  const ProjectMapOptions options = p_other.mapOptions;
  for (int i = 0; i < kInputSlots; ++i) {
    inputMaps[i].shown = p_other.inputMaps[i].shown;
    if (i == INPUT_NORMAL || i == INPUT_NORMAL_OBJECT) {
      inputMaps[i].flipX = p_other.inputMaps[i].flipX;
      inputMaps[i].flipY = p_other.inputMaps[i].flipY;
      inputMaps[i].flipZ = p_other.inputMaps[i].flipZ;
    }
  }
  if (channelMask != p_other.channelMask) {
    for (int c = 0; c < kProjectChannels; ++c) {
      if (p_other.channelMask & (1u << c)) enableChannel(c);
      else disableChannel(c);
    }
    // Runs once after all channels are switched, not once per channel.
    finalizeChannelList();
  }
  // The size first, on its own: the content resamples to it, and the copied padding and export
  // size are then taken as they are instead of being scaled by that size change.
  if (mapOptions.projectWidth != options.projectWidth || mapOptions.projectHeight != options.projectHeight) {
    ProjectMapOptions resized;
    resized.copy(mapOptions);
    resized.projectWidth = options.projectWidth;
    resized.projectHeight = options.projectHeight;
    setMapOptions(resized);
  }
  exportPreset = p_other.exportPreset;
  // The sizes are equal by now, so this call sees no size change and leaves padding and export
  // size unscaled; it brings over formats, workflow and the other options.
  setMapOptions(options);
}


void LayerProject::setInputMapTexture(int p_slot, const SmartReference<TextureResource>& p_texture) {
  if (p_slot < 0 || p_slot >= kInputSlots) return;
  InputMap& map = inputMaps[p_slot];
  if (p_texture) {
    // A slot may have a file name without its texture yet, so it is loaded before the comparison.
    // If both share the same underlying texture, the slot is left untouched, its shown and enabled
    // flags included.
    map.ensureLoaded();
    if (map.texture && &map.texture->texture() == &p_texture->texture()) return;
  }
  map.setResource(p_texture);
  map.shown = true;
  map.enabled = true;
}

// Returns true only if the texture was obtained now. On failure the slot's old texture is dropped
// and the slot stays enabled under the new name.
bool LayerProject::setInputMapFile(int p_slot, const std::string& p_path) {
  if (p_slot < 0 || p_slot >= kInputSlots) return false;
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  std::string error;
  SmartReference<TextureResource> texture =
      getTextureResource(p_path.c_str(), desc, TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH, false, &error);
  if (texture) {
    setInputMapTexture(p_slot, texture);
    return true;
  }
  // The slot keeps the name so that a later refresh can find the file; one log line now.
  InputMap& map = inputMaps[p_slot];
  // Must be worked out before the slot is changed below. It is true when the same name was already
  // tried and has no texture, and then load() is not run again.
  const bool known = map.source.name == p_path && !map.texture;
  map.setResource(nullptr);
  map.source.name = p_path;
  map.source.flags = TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH;
  map.shown = map.enabled = true;
  if (!known) map.load();
  return false;
}

void LayerProject::setInputMapEnabled(int p_slot, bool p_on) {
  if (p_slot >= 0 && p_slot < kInputSlots) inputMaps[p_slot].enabled = p_on;
}

void LayerProject::clearInputMap(int p_slot) {
  if (p_slot < 0 || p_slot >= kInputSlots) return;
  inputMaps[p_slot] = InputMap();
  // A default InputMap does not carry the slot's number, so the type is set again as in the
  // constructor.
  inputMaps[p_slot].type = p_slot;
}

// Works on a copy, so the handedness and override changes never reach the stored slot. An override
// also enables a slot that is switched off. A slot out of range gives a default InputMap.
InputMap LayerProject::getInputMap(int p_slot, bool p_withOverride) const {
  if (p_slot < 0 || p_slot >= kInputSlots) return InputMap();
  InputMap copy = inputMaps[p_slot];
  if (p_slot == INPUT_NORMAL && mapOptions.tangentHandedness == 1) copy.leftHanded = true;
  if (p_withOverride && inputOverrides[p_slot]) {
    copy.enabled = true;
    copy.texture = inputOverrides[p_slot];
  }
  return copy;
}

// A file name is enough, so the answer can be true before the texture is loaded or when its file
// is missing. Overrides are not considered.
bool LayerProject::hasInputMap(int p_slot) const {
  if (p_slot < 0 || p_slot >= kInputSlots) return false;
  const InputMap& m = inputMaps[p_slot];
  return m.enabled && (m.texture || !m.source.name.empty());
}

void LayerProject::refreshInputMaps(bool p_load) {
  // All maps are refreshed before the first one is loaded.
  for (InputMap& map : inputMaps) map.refresh();
  if (p_load)
    for (InputMap& map : inputMaps) map.load();
}

// ---- materials

std::vector<SmartReference<MaterialResource>> LayerProject::collectMaterials() const {
  std::vector<SmartReference<MaterialResource>> out;
  for (const std::string& name : materialNames) {
    Resource* resource = findResource(name.c_str());
    // Names whose resource is gone or is of another type are skipped. The type test is what makes
    // the static_cast below valid.
    if (resource && resource->typeCode() == RESOURCE_MATERIAL)
      out.emplace_back(static_cast<MaterialResource*>(resource));
  }
  return out;
}

// Appends to the caller's list and keeps it free of duplicates and nulls. It is not const because
// input maps that have a name but no texture are loaded on the way.
void LayerProject::collectTextures(std::vector<SmartReference<TextureResource>>& r_list) {
  auto add = [&](TextureResource* p_texture) {
    if (!p_texture) return;
    for (const SmartReference<TextureResource>& t : r_list)
      if (t.get() == p_texture) return;
    r_list.emplace_back(p_texture);
  };
  for (InputMap& map : inputMaps) {
    if (!map.texture && (map.pendingLoad || !map.source.name.empty())) map.load();
    add(map.texture.get());
  }
  if (!root) return;
  // The layers fill a list of their own, which then goes through add, so textures shared with the
  // input maps appear once.
  std::vector<SmartReference<TextureResource>> layers;
  root->collectTextures(layers);
  for (const SmartReference<TextureResource>& t : layers) add(t.get());
}

// False means nothing was done: the material is null or unnamed, or its name is already listed. In
// the last case the flags have no effect either; relinkMaterial refreshes an existing link.
bool LayerProject::linkMaterial(MaterialResource* p_material, uint32_t p_flags) {
  if (!p_material || !p_material->name() || !*p_material->name()) return false;
  const std::string name = p_material->name();
  if (std::find(materialNames.begin(), materialNames.end(), name) != materialNames.end()) return false;
  materialNames.push_back(name);
  // Flag 2: the project's empty input maps are filled from the material's own textures first.
  if (p_flags & 2) ProjectMapLinks::importInputMaps(*this, p_material);
  if (p_flags & 1) {
    // A fresh link puts in the subroutines the channels feed; its event names this project, so
    // that the others let go of the material (it paints into one project at a time).
    ProjectMapLinks::rememberBeforeLink(*this, p_material);
    ProjectMapLinks::clearUnnamedTextureFields(p_material, true);
    ProjectMapLinks::linkMaterial(*this, p_material, channelMask, true);
    ProjectMapLinks::rememberLinkedState(*this, p_material);
  } else {
    ProjectMapLinks::relinkMaps(*this, p_material, channelMask, false);
  }
  return true;
}

// Keeps one entry per name, a later order replacing the earlier one. This list is separate from
// materialNames and is not changed by unlinkMaterial.
void LayerProject::noteMaterialLink(const std::string& p_name, uint64_t p_order) {
  for (MaterialLink& link : materialLinks)
    if (link.name == p_name) {
      link.order = p_order;
      return;
    }
  materialLinks.push_back({p_name, p_order});
}

// The comparison is strict: a link noted with order 7 is since 6 but not since 7. A material never
// noted gives false.
bool LayerProject::linkedSince(const MaterialResource* p_material, uint64_t p_order) const {
  if (!p_material || !p_material->name()) return false;
  for (const MaterialLink& link : materialLinks)
    if (link.name == p_material->name()) return link.order > p_order;
  return false;
}

void LayerProject::relinkMaterial(MaterialResource* p_material, bool p_notify) {
  if (!p_material) return;
  ProjectMapLinks::relinkMaps(*this, p_material, channelMask, p_notify);
}

// With p_notify false only the name is dropped, and the material's maps stay as they are. The name
// goes before the links are undone, so collectMaterials no longer returns the material by then.
bool LayerProject::unlinkMaterial(MaterialResource* p_material, bool p_notify) {
  if (!p_material || !p_material->name()) return false;
  auto it = std::find(materialNames.begin(), materialNames.end(), std::string(p_material->name()));
  if (it == materialNames.end()) return false;
  materialNames.erase(it);
  if (!p_notify) return true;
  ProjectMapLinks::unlinkMaterial(*this, p_material, true);
  return true;
}

// Two passes, so that the state of each material is remembered only after all of them are
// relinked.
void LayerProject::relinkAllMaterials() {
  for (const SmartReference<MaterialResource>& material : collectMaterials())
    ProjectMapLinks::relinkMaps(*this, material.get(), channelMask, false);
  for (const SmartReference<MaterialResource>& material : collectMaterials())
    ProjectMapLinks::rememberLinkedState(*this, material.get());
}

// Drops names that find no resource at all. A name now used by another type of resource stays, and
// collectMaterials passes over it.
void LayerProject::pruneMaterials() {
  materialNames.erase(std::remove_if(materialNames.begin(), materialNames.end(),
                                     [](const std::string& n) { return findResource(n.c_str()) == nullptr; }),
                      materialNames.end());
}

// ---- updates, memory, label

void LayerProject::requestUpdate(uint32_t p_flags, const char* p_reason) {
  if (loading) return;
  // The reason of the request with the highest flag value is kept. With 0x4 pending, a request of
  // 32 replaces the reason and the flags become 0x24; another 0x4 then leaves that reason in
  // place.
  if (!pendingUpdate.queued || pendingUpdate.flags < p_flags) pendingUpdate.reason = p_reason ? p_reason : "";
  pendingUpdate.queued = true;
  pendingUpdate.flags |= p_flags;
  fileProjectUpdate(this, p_flags, p_reason);
}

// Starts from an empty report, so earlier contents are lost. It is not const because it also
// raises the stored peak.
void LayerProject::buildMemoryReport(ProjectMemoryReport& r_report) {
  r_report = ProjectMemoryReport();
  if (root) root->reportMemory(r_report);
  for (const InputMap& map : inputMaps)
    if (map.texture) r_report.addTexture(&map.texture->texture(), ProjectMemoryReport::kInputMaps);
  for (const SmartReference<BufferPool::Buffer>& buffer : channelBuffers)
    if (buffer) r_report.addChannelBuffer(buffer.get(), ProjectMemoryReport::kChannelBuffers);
  // The compositors' pooled buffers, the composites they hold (the preview's at its own size)
  // and their caches; a held buffer that is also a channel map was counted just above.
  for (const Compositor* compositor : {liveCompositor.get(), finalCompositor.get()}) {
    if (!compositor) continue;
    compositor->reportMemory(r_report);
    for (const SmartReference<BufferPool::Buffer>& held : compositor->channelBuffers)
      if (held) r_report.addBuffer(held.get(), ProjectMemoryReport::kLayerBuffers);
  }
  if (linkedMeshes.gbuffer) linkedMeshes.gbuffer->reportMemory(r_report);
  for (const SmartReference<LinkedGBuffer>& reduced : linkedMeshes.reducedGBuffers)
    if (reduced) reduced->reportMemory(r_report);
  // The peak never falls here: a total of 300 with a stored peak of 500 reports 500.
  r_report.peakBytes = std::max(r_report.totalBytes, peakBytes);
  peakBytes = r_report.peakBytes;
}

// Turns channel buffers and thumbnails into constants while keeping the objects. The order
// matters: averages are measured while the textures still exist, then compositors and materials
// let go, and only then are the buffers stripped.
void LayerProject::releaseGPUData(bool p_moveToCPU) {
  // Channels still waiting for their refinement hold average colours measured before the last
  // edit; the constant they keep from here on is measured on what they show now.
  for (int c = 0; c < kProjectChannels; ++c)
    if ((refineChannels & (1u << c)) && channelBuffers[c] && channelBuffers[c]->hasGpuTexture())
      computeAverageColor(c, *channelBuffers[c]);
  if (liveCompositor) liveCompositor->releaseBuffers();
  if (finalCompositor) finalCompositor->releaseBuffers();
  // Materials linked to the channel textures let go of them first, so the textures go.
  for (const SmartReference<MaterialResource>& material : collectMaterials())
    for (int c = 0; c < kProjectChannels; ++c)
      if (channelBuffers[c] && channelBuffers[c]->texture)
        ProjectMapLinks::releaseMap(material.get(), channelBuffers[c]->texture.get(), true);
  for (int c = 0; c < kProjectChannels; ++c) {
    float value[4];
    defaultChannelValue(c, true, value);
    // State 1 means the sums were measured: 1020 over 8 pixels gives 1020 / (255 * 8) = 0.5. In
    // any other state the channel default stays. The alpha is the default's in both cases.
    if (averageColors[c].state == 1)
      for (int k = 0; k < 3; ++k) value[k] = float(averageColors[c].sums[k]) / (255.0f * float(std::max(averageColors[c].sums[3], 1u)));
    if (channelBuffers[c]) channelBuffers[c]->stripToConstant(value);
    if (channelThumbnails[c]) {
      channelThumbnails[c]->stripToConstant(value);
      // The thumbnail now shows a flat colour, so its bit asks for a redraw.
      pendingChannelThumbnails |= 1u << c;
    }
  }
  if (root) root->releaseMaskCache();
  gbuffersStale = true;
  // Without p_moveToCPU the data are released but the project does not count as evicted;
  // makeResident and setCurrentProject clear the mark.
  if (p_moveToCPU) evicted = true;
}

// Restores this project first and then asks the others in the same scene to give way. A project
// without an owner or scene evicts nobody.
void LayerProject::makeResident() {
  evicted = false;
  restoreGpuState();
  if (owner && owner->getScene()) evictOtherProjects(*owner->getScene(), this);
}

// Counts just the channel maps and their thumbnails that have a GPU texture; input maps, layers
// and compositor buffers are left to buildMemoryReport.
uint64_t LayerProject::channelGpuBytes() const {
  uint64_t bytes = 0;
  for (int c = 0; c < kProjectChannels; ++c) {
    if (channelBuffers[c] && channelBuffers[c]->hasGpuTexture()) bytes += channelBuffers[c]->byteSize();
    if (channelThumbnails[c] && channelThumbnails[c]->hasGpuTexture()) bytes += channelThumbnails[c]->byteSize();
  }
  return bytes;
}

std::string LayerProject::profileLabel() const {
  if (!owner) return "[untitled project]";
  char text[128];
  // Shows the low 16 bits of the uid in hex: 0x1A2B3C appears as (2B3C). snprintf cuts the text at
  // 127 characters, so a very long name loses the number at its end.
  std::snprintf(text, sizeof(text), "%s (%X)", owner->name.c_str(), unsigned(owner->uid & 0xffff));
  return text;
}

}  // namespace orvo
