// A texture project's updates: the process-wide request table, the once-per-frame processing,
// recompositing through the preview and viewport compositors with refinement after quiet time,
// thumbnails, average colours, activation, the per-channel content hash and the tree check.
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "core/cursor.h"
#include "core/log.h"
#include "core/profiler.h"
#include "cpr/render.h"
#include "paintsupport/layerpaintsupport.h"
#include "image/image.h"
#include "image/imageops.h"
#include "layers/compositor.h"
#include "layers/fullcompositor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layeridcounter.h"
#include "layers/layerrenderswitches.h"
#include "layers/layerstackevaluation.h"
#include "layers/layerthumbnails.h"
#include "layers/projectmemoryreport.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// The requests filed for one project, merged: the flag bits of the filings and a single reason for
// them.
struct TableEntry {
  uint32_t flags = 0;
  std::string reason;
};

// The key is a plain pointer that does not keep the project alive, so an entry has to be erased
// (cancelUpdates does it) before its project is destroyed.
std::map<LayerProject*, TableEntry>& requestTable() {
  static std::map<LayerProject*, TableEntry> table;
  return table;
}

uint64_t g_recomposites = 0;

int64_t now() { return layerProjectClock()(); }

uint64_t mixHash(uint64_t p_hash, uint64_t p_value) { return layerHashMix(p_hash, p_value); }

bool channelFedBy(int p_slot, int p_channel) { return inputMapChannel(p_slot) == p_channel; }

// Walks a layer, then its children, then its masks, and gives a new id to whatever repeats one
// already met; the first holder keeps its id. Effects and layers are kept in separate maps, so an
// effect and a layer may share a number.
void collectIds(Layer& r_layer, std::map<uint64_t, std::string>& r_effects, std::map<uint64_t, std::string>& r_layers,
                const LayerProject& p_project, int p_depth) {
  // Bounds the recursion even if the tree loops back on itself; layers below this depth are not
  // checked.
  if (p_depth > kLayerMaxDepth) return;
  // A layer in a mask stack works on channel 0 alone, so its channel bits are forced to 1 here.
  if (r_layer.isInMaskStack() && r_layer.channelMask != 1) r_layer.channelMask = 1;
  auto checkEffect = [&](Effect* p_effect, const char* p_suffix) {
    if (!p_effect) return;
    const std::string label = r_layer.name + p_suffix;
    auto it = r_effects.find(p_effect->uid);
    if (it != r_effects.end()) {
      logError("Layer UID conflict!  Effect \"%s\" has same ID as \"%s\":  %llu", it->second.c_str(), label.c_str(),
               static_cast<unsigned long long>(p_effect->uid));
      p_effect->uid = nextLayerId();
    }
    // Recorded after a possible change of id: if two effects carry 7, the second is entered under
    // its new id and the first stays listed under 7.
    r_effects[p_effect->uid] = label;
  };
  checkEffect(r_layer.contentEffect.get(), " Color Effect");
  checkEffect(r_layer.maskBaseEffect.get(), " Mask Effect");
  auto it = r_layers.find(r_layer.uid);
  if (it != r_layers.end()) {
    logError("Layer UID conflict!  Layer %s has same ID as %s", it->second.c_str(), r_layer.name.c_str());
    r_layer.uid = nextLayerId();
  }
  r_layers[r_layer.uid] = r_layer.name;
  for (SmartReference<Layer>& child : r_layer.children) collectIds(*child, r_effects, r_layers, p_project, p_depth + 1);
  for (SmartReference<Layer>& mask : r_layer.masks) collectIds(*mask, r_effects, r_layers, p_project, p_depth + 1);
}

// The layer-thumbnail walk's GPU operations through a layer renderer.
class ThumbnailDrawer : public LayerThumbnailRenderer {
 public:
  // Holds the renderer by reference, so the renderer must outlive the drawer.
  explicit ThumbnailDrawer(LayerRenderer& r_renderer) : renderer(r_renderer) {}
  SmartReference<BufferPool::Buffer> renderEffectAlone(Effect& r_effect, int p_channel, int p_blendMode,
                                                       float p_opacity) override {
    LayerBlendStage stage;
    stage.blendMode = p_blendMode;
    stage.opacity = p_opacity;
    return renderLayerEffect(renderer, nullptr, r_effect, p_channel, stage);
  }
  void copyTexture(const BufferPool::Buffer& p_source, BufferPool::Buffer& r_target, bool) override {
    // A target without a GPU texture is left as it is.
    if (r_target.hasGpuTexture()) renderer.copyBuffer(r_target, p_source);
  }
  void recycleBuffer(SmartReference<BufferPool::Buffer>& r_buffer) override {
    renderer.recycleBuffer(r_buffer);
    // The buffer is back with the renderer and may be handed out again, so the caller's reference
    // is cleared with it.
    r_buffer = nullptr;
  }
  void fillBuffer(BufferPool::Buffer& r_buffer, const float p_rgba[4]) override { renderer.fillBuffer(r_buffer, p_rgba); }
  const BufferPool::Buffer* defaultBuffer(int) override { return nullptr; }
  void compositeMaskStack(Layer& r_layer) override {
    // The mask is wanted for the evaluation itself; the returned buffer is not used here and goes
    // straight back.
    SmartReference<BufferPool::Buffer> mask = evaluateLayerMask(renderer, r_layer, true);
    if (mask) renderer.recycleBuffer(mask);
  }
  void releaseInputMapTextures() override {
    if (renderer.project) renderer.project->releaseInputMapOverrides();
  }
  LayerRenderer& renderer;
};

}  // namespace

// Returned by reference so that a caller can put another clock in its place. Replacements must
// also count microseconds, since the deadlines add 500000 for half a second. The default is the
// steady clock, which a change of the system time does not move.
std::function<int64_t()>& layerProjectClock() {
  static std::function<int64_t()> clock = [] {
    return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
  };
  return clock;
}

// Merges a request into the project's entry; nothing is processed until processLayerProjectUpdates
// walks the table.
void fileProjectUpdate(LayerProject* p_project, uint32_t p_flags, const char* p_reason) {
  auto& table = requestTable();
  auto it = table.find(p_project);
  if (it == table.end()) {
    table[p_project] = TableEntry{p_flags, p_reason ? p_reason : ""};
    return;
  }
  // The reason follows the numerically larger flags. With 0x4 on file, a request for 0x20 replaces
  // the reason and leaves 0x24; a later 0x4 adds nothing and the reason stays. A null reason is
  // stored as an empty string.
  if (it->second.flags < p_flags) it->second.reason = p_reason ? p_reason : "";
  it->second.flags |= p_flags;
}

bool layerProjectUpdatesPending() { return !requestTable().empty(); }
uint64_t layerRecompositeCount() { return g_recomposites; }

// May be called while the table is being processed: the walk looks its entry up again for each
// step and reads a missing one as no flags.
void LayerProject::cancelUpdates() {
  requestTable().erase(this);
  pendingUpdate = UpdateRequest();
}

// 0x20 asks for a full recomposite, 0x4 for one limited to the channels found changed.
void LayerProject::requestRecomposite(bool p_full, const char* p_reason) { requestUpdate(p_full ? 0x20 : 0x4, p_reason); }

void processLayerProjectUpdates(const std::function<void(float)>& p_progress, const ProjectUpdateObserver& p_observer) {
  auto& table = requestTable();
  if (table.empty()) return;
  const size_t count = table.size();
  size_t number = 0;
  std::set<LayerProject*> visited;
  for (auto it = table.begin(); it != table.end();) {
    LayerProject* project = it->first;
    ++number;
    // The table can grow during the walk, so the divisor is the larger of the starting and the
    // present size.
    if (p_progress) p_progress(float(number) / float(std::max(count, table.size())));
    visited.insert(project);
    if (p_observer) p_observer(*project, it->second.flags, it->second.reason);
    // Looks the flags up afresh each time: a step may file more bits for the same project, which
    // the later steps then see, or cancel its updates, which reads as 0.
    auto flagsNow = [&]() {
      auto found = table.find(project);
      return found == table.end() ? 0u : found->second.flags;
    };
    // The order matters: buffers are rebuilt before materials are linked to them, and meshes and
    // mask caches are brought up to date before the recomposites that use them.
    if (flagsNow() & 0x800) project->rebuildChannelBuffers();
    if (flagsNow() & 0x2) {
      project->relinkAllMaterials();
      for (const SmartReference<MaterialResource>& material : project->collectMaterials())
        postMaterialChange(material.get(), 1, false, false, false);
    }
    if (flagsNow() & 0x1) project->updateLinkedMeshes();
    // 0x30 covers both 0x10 and 0x20: a full recomposite drops the mask caches too, while 0x10
    // drops them without compositing by itself.
    if ((flagsNow() & 0x30) && project->root) project->root->resetMaskCache();
    if (flagsNow() & 0x20) project->recomposite(true, false, false);
    // 0x100 takes the place of 0x4 when both are set. 0x400 counts just as a modifier of 0x4,
    // asking for the final result.
    if (flagsNow() & 0x100) project->recomposite(false, true, false);
    else if (flagsNow() & 0x4) project->recomposite(false, false, (flagsNow() & 0x400) != 0);
    project->pendingUpdate = LayerProject::UpdateRequest();
    // The steps above may have erased this entry, which would leave the iterator dangling, so the
    // walk goes on from the next larger key instead of incrementing.
    it = table.upper_bound(project);
  }
  // Requests filed during the walk for projects already visited wait for the next frame.
  for (auto it = table.begin(); it != table.end();) {
    if (visited.count(it->first)) it = table.erase(it);
    else ++it;
  }
}

// ---- hashes

uint64_t LayerProject::channelHash(int p_channel) const {
  // A bad channel index or a project without layers gives the bare basis, the same value for each
  // such case.
  if (p_channel < 0 || p_channel >= kProjectChannels || !root) return kLayerHashBasis;
  uint64_t hash;
  if (p_channel == 0) {
    hash = root->maskChannelHash();
  } else {
    LayerHashQuery query;
    query.channel = p_channel;
    query.withMask = true;
    hash = root->channelHash(query);
  }
  for (int slot = 0; slot < kInputSlots; ++slot) {
    const InputMap& map = inputMaps[slot];
    // A map counts when it is enabled and has either a texture or a source name, so one whose
    // texture is not loaded still affects the hash.
    if (!map.enabled || !(map.texture || !map.source.name.empty())) continue;
    // Mixes in just the maps that bear on this channel, so a change of the cavity map alters
    // channel 8 but not a channel that takes nothing from it.
    if (channelFedBy(slot, p_channel) || baseInputMapSlot(p_channel, mapOptions.useThicknessAsScatter) == slot ||
        (p_channel == 1 && slot == INPUT_NORMAL) || (p_channel == 7 && slot == INPUT_AO) ||
        (p_channel == 8 && slot == INPUT_CAVITY))
      hash = mixHash(hash, map.hash());
  }
  if (p_channel == 1) {
    if (hasInputMap(INPUT_NORMAL)) hash = mixHash(hash, inputMaps[INPUT_NORMAL_OBJECT].hash());
    if (hasInputMap(INPUT_BUMP)) hash = mixHash(hash, inputMaps[INPUT_BUMP].hash());
  }
  // With thickness standing in for scatter, channel 14 depends on the thickness map as well.
  if (p_channel == 14 && mapOptions.useThicknessAsScatter && hasInputMap(INPUT_THICKNESS))
    hash = mixHash(hash, inputMaps[INPUT_THICKNESS].hash());
  hash = mixHash(hash, ProjectMapOptions::hash(mapOptions, p_channel));
  return hash;
}

uint64_t LayerProject::averageKeyHash(int p_channel) {
  // Without the linked meshes: a project read back from an undo step has them only once the
  // scene around it is read, after the step's average colours are looked up.
  const uint64_t meshes = linkedMeshesHash;
  // Zero just while channelHash runs and put back right after, which is why this method cannot be
  // const. Nothing else may read the member in between.
  linkedMeshesHash = 0;
  const uint64_t hash = channelHash(p_channel);
  linkedMeshesHash = meshes;
  return hash;
}

uint64_t LayerProject::mapOptionsHashAll() const { return ProjectMapOptions::hash(mapOptions, kProjectChannels); }

TextureResource* LayerProject::inputMapTexture(int p_slot) const {
  if (p_slot < 0 || p_slot >= kInputSlots) return nullptr;
  // An override wins even where the slot's own map is disabled or has no valid texture. The
  // pointer returned is borrowed.
  if (inputOverrides[p_slot]) return inputOverrides[p_slot].get();
  const InputMap& map = inputMaps[p_slot];
  if (!map.enabled || !map.texture || !map.texture->texture().valid()) return nullptr;
  return map.texture.get();
}

void LayerProject::releaseInputMapOverrides() {
  for (SmartReference<TextureResource>& o : inputOverrides) o = nullptr;
}

// ---- GPU state

void LayerProject::ensureGpuChannelBuffers() {
  // Without a device there is nothing to create, and the buffers stay as they are until a later
  // call.
  if (!cpr::Render::isInitialized()) return;
  // The fills draw into the new buffers; the caller's output (a window's) stays current.
  cpr::RenderStateScope scope(false);
  bool changed = false;
  for (int c = 0; c < kProjectChannels; ++c) {
    if (!(channelMask & (1u << c))) continue;
    SmartReference<BufferPool::Buffer>& buffer = channelBuffers[c];
    // Replaces existing buffers that lack a GPU texture; an empty slot stays empty.
    if (buffer && !buffer->hasGpuTexture()) {
      BufferPool::Description d = buffer->description;
      float value[4];
      defaultChannelValue(c, true, value);
      SmartReference<BufferPool::Buffer> gpu(new BufferPool::Buffer(d, true));
      if (gpu->hasGpuTexture()) {
        gpu->returnable = false;
        for (int i = 0; i < 4; ++i) gpu->constantColor[i] = value[i];
        viewportCompositor()->renderer.fillBuffer(*gpu, value);
        // Swapped in after the new texture is known to exist and has been filled, so a failed
        // allocation leaves the old buffer in place.
        buffer = gpu;
        changed = true;
      }
    }
    SmartReference<BufferPool::Buffer>& thumb = channelThumbnails[c];
    if (thumb && !thumb->hasGpuTexture()) {
      SmartReference<BufferPool::Buffer> gpu(new BufferPool::Buffer(thumb->description, true));
      if (gpu->hasGpuTexture()) {
        gpu->returnable = false;
        thumb = gpu;
        // The new thumbnail has no picture yet, so its channel is queued for drawing.
        pendingChannelThumbnails |= 1u << c;
      }
    }
  }
  // Materials refer to the channel buffers, so they are linked again once, after the whole loop.
  // New thumbnails alone do not call for it.
  if (changed) relinkAllMaterials();
}

void LayerProject::noteChannelFailure(int p_channel, const std::string& p_cause) {
  if (p_channel < 0 || p_channel >= kProjectChannels || p_cause.empty()) return;
  // Warns once per channel and cause, or a lasting failure would fill the log each frame. A
  // different cause is reported, and recomposite clears the bit when the channel succeeds, so the
  // same failure is reported again after that.
  if ((failedChannels & (1u << p_channel)) && failureCauses[p_channel] == p_cause) return;
  failedChannels |= 1u << p_channel;
  failureCauses[p_channel] = p_cause;
  logWarning("texture project %s: channel %s did not composite (%s); its previous map is kept", profileLabel().c_str(),
             projectChannelName(p_channel), p_cause.c_str());
}

// Brings the input maps and channel buffers back before a pass reads them. It also clears
// gbuffersStale, the flag activate tests, so that test has to come first.
void LayerProject::restoreGpuState() {
  refreshInputMaps(false);
  refreshInputMaps(true);
  ensureGpuChannelBuffers();
  gbuffersStale = false;
}

void LayerProject::setCompositorL(uint32_t p_tag) {
  // A compositor of the wanted kind is kept with its state; a new one replaces it just when the
  // tag differs.
  if (liveCompositor && liveCompositor->typeTag() == p_tag) return;
  liveCompositor = makeCompositor(p_tag, this);
  compositorL = p_tag;
}

void LayerProject::setCompositorF(uint32_t p_tag) {
  if (finalCompositor && finalCompositor->typeTag() == p_tag) return;
  finalCompositor = makeCompositor(p_tag, this);
  compositorF = p_tag;
}

Compositor* LayerProject::previewCompositor() {
  // Made on first use from the recorded tag, so a project that is never composited needs none.
  if (!liveCompositor) liveCompositor = makeCompositor(compositorL, this);
  return liveCompositor.get();
}

Compositor* LayerProject::viewportCompositor() {
  if (!finalCompositor) finalCompositor = makeCompositor(compositorF, this);
  return finalCompositor.get();
}

int32_t LayerProject::viewportWidth() const {
  // An undersample of 0 or less counts as 1, which also avoids dividing by zero. A width of 4096
  // with an undersample of 2 gives 2048, and the result never falls below 1.
  const int under = std::max(1, mapOptions.viewportUndersample);
  return std::max(1, mapOptions.projectWidth / under);
}

int32_t LayerProject::viewportHeight() const {
  const int under = std::max(1, mapOptions.viewportUndersample);
  return std::max(1, mapOptions.projectHeight / under);
}

// ---- average colours

void LayerProject::setAverageColor(int p_channel, const float p_rgba[4]) {
  if (p_channel < 0 || p_channel >= kProjectChannels) return;
  // Stored as a sum over one sample, in 255ths and truncated: 0.5 becomes 127. Negative values
  // become 0, values above 1 are not clamped (2.0 becomes 510), and alpha is ignored.
  for (int k = 0; k < 3; ++k) averageColors[p_channel].sums[k] = uint32_t(std::max(0.0f, p_rgba[k]) * 255.0f);
  averageColors[p_channel].sums[3] = 1;
  // State 1 marks a colour set through computeAverageColor; others stay out of the list of
  // measured averages.
  if (averageColors[p_channel].state != 1) return;
  // The list is bounded: the oldest entry goes before a new one is added.
  if (measuredAverages.size() >= kMeasuredAverages) measuredAverages.erase(measuredAverages.begin());
  measuredAverages.emplace_back(p_channel, averageColors[p_channel]);
}

void LayerProject::computeAverageColor(int p_channel, const BufferPool::Buffer& p_buffer) {
  if (p_channel < 0 || p_channel >= kProjectChannels) return;
  // State and hash are set before setAverageColor is called, because it copies the whole record
  // into the measured list.
  averageColors[p_channel].state = 1;
  averageColors[p_channel].measuredHash = averageKeyHash(p_channel);
  // Channels 1, 10 and 12 are not measured and take their default value. For the others, a buffer
  // without a GPU texture is one constant colour, which is its own average.
  if (p_channel == 1 || p_channel == 10 || p_channel == 12 || !p_buffer.hasGpuTexture()) {
    float value[4];
    if (p_buffer.hasGpuTexture() || p_channel == 1 || p_channel == 10 || p_channel == 12)
      defaultChannelValue(p_channel, false, value);
    else
      for (int i = 0; i < 4; ++i) value[i] = p_buffer.constantColor[i];
    setAverageColor(p_channel, value);
    return;
  }
  ImageHandle image = LayerPaintSupport::textureToImage(p_buffer.texture.get(), false);
  // The sums come straight from the read-back texels; only a format without a plain reader
  // goes through a float copy of the whole image.
  double sums[3] = {0, 0, 0};
  // Stays 0 when the read-back gave no image, and the divisions below test for that.
  const size_t n = hasLevels(image) ? size_t(image->width()) * image->height() : 0;
  if (hasLevels(image) && sumLevelRGBAsFloats(image, sums)) {
    float value[4] = {0, 0, 0, 1};
    for (int k = 0; k < 3; ++k) value[k] = n ? float(sums[k] / double(n)) : 0.0f;
    setAverageColor(p_channel, value);
    return;
  }
  ImageHandle floats = hasLevels(image) ? convertImageFormat(image, cpr::RGBA_FLOAT32) : ImageHandle();
  // No readable image at all: the channel's default stands in for the average.
  if (!hasLevels(floats)) {
    float value[4];
    defaultChannelValue(p_channel, false, value);
    setAverageColor(p_channel, value);
    return;
  }
  double floatSums[3] = {0, 0, 0};
  sumLevelRGBAsFloats(floats, floatSums);
  float value[4] = {0, 0, 0, 1};
  for (int k = 0; k < 3; ++k) value[k] = n ? float(floatSums[k] / double(n)) : 0.0f;
  setAverageColor(p_channel, value);
}

// ---- recomposite

void LayerProject::recomposite(bool p_full, bool p_refreshLinks, bool p_final) {
  // The passes bind the compositors' targets; the output current before (a window's back
  // buffer during a frame) is current again afterwards.
  cpr::RenderStateScope outputScope(false);
  // Recomposites still owed are counted down by nested calls, and the innermost one does the work:
  // a count of 3 opens three nested profile scopes and composites once.
  if (!p_full && pendingRecomposites != 0) {
    ProfileScope frame(profileLabel().c_str());
    ProfileScope zone("Recomposite");
    --pendingRecomposites;
    recomposite(false, false, false);
    return;
  }
  ++g_recomposites;
  Compositor* viewport = viewportCompositor();
  Compositor* preview = previewCompositor();
  const uint32_t vw = uint32_t(viewportWidth()), vh = uint32_t(viewportHeight());
  // Sized on each call, also when just the preview compositor runs below, because the preview's
  // size is derived from the same numbers.
  viewport->resize(vw, vh);
  if (p_refreshLinks) {
    restoreGpuState();
    evaluateMaskedLayers();
  }
  if (!cpr::Render::isInitialized()) return;
  // With hashing off there is no telling which channels changed, so each call is treated as full.
  const bool full = compositorOptions.hashing ? p_full : true;
  // Comes before the channels are marked, so that moved or replaced meshes are taken into account
  // in this same pass.
  updateLinkedMeshes();
  const int previewUnder = std::max(1, mapOptions.previewUndersample);
  // A viewport width of 2048 with a preview undersample of 4 gives 512, and at least 1.
  const uint32_t pw = std::max(1u, vw / uint32_t(previewUnder)), ph = std::max(1u, vh / uint32_t(previewUnder));
  // Channel 0, the mask, is composited even when the project does not enable it.
  const uint32_t channels = channelMask | 1u;
  const bool current = currentProject() == this;
  uint32_t finalChannels = 0, previewChannels = 0;
  bool restored = false;
  // The viewport compositor does the work when a full or final result is wanted, when the preview
  // would be no smaller, or when another project is being edited. Otherwise the smaller preview
  // runs and the viewport catches up in the refinement below.
  if (full || previewUnder == 1 || !current || p_final) {
    viewport->markChannels(channels, full);
    // Restoring GPU state and checking the mask tiles is needed just when something will be drawn.
    if (viewport->dirtyChannels) {
      restoreGpuState();
      restored = true;
      if (root) root->validateMaskTiles();
    }
    // Compositing a project other than the one being edited can take a while: the user sees the
    // wait cursor for it.
    std::optional<CursorScope> wait;
    if (!current && viewport->dirtyChannels) wait.emplace(CURSOR_WAIT);
    const uint32_t done = viewport->composite(nullptr);
    wait.reset();
    // A partial pass on the project being edited counts as a preview and so starts the refinement
    // wait; a full pass or one for another project counts as final and does not.
    if (!current || full) finalChannels = done;
    else previewChannels = done;
    if (done) ++renderCount;
    if (previewUnder != 1) {
      preview->resize(pw, ph);
      preview->acceptChannels(channels);
    }
    lastRecomposited |= done;
  } else {
    preview->renderer.setFlag(0);
    preview->resize(pw, ph);
    preview->markChannels(channels, false);
    if (preview->dirtyChannels) {
      restoreGpuState();
      restored = true;
      if (root) root->validateMaskTiles();
    }
    previewChannels = preview->composite(nullptr);
    if (previewChannels) ++renderCount;
    lastRecomposited |= previewChannels;
  }
  // Refinement after quiet time.
  if (previewChannels) {
    // Each new change starts the wait again: refinement needs half a second and five calls in
    // which no preview channel changed. The call count keeps one slow frame from passing for quiet
    // time.
    refineDeadline = now() + 500000;
    refineCountdown = 5;
    // Channels add up over the edits until the refinement has handled them all.
    refineChannels |= previewChannels;
  } else {
    --refineCountdown;
  }
  if (refineChannels && now() >= refineDeadline && refineCountdown <= 0) {
    noteTextureContentsChanged();
    for (int c = 0; c < kProjectChannels; ++c) {
      if (!(refineChannels & (1u << c))) continue;
      SmartReference<BufferPool::Buffer> buffer = viewport->channelBuffer(c);
      if (buffer) {
        computeAverageColor(c, *buffer);
      } else {
        float value[4];
        defaultChannelValue(c, false, value);
        setAverageColor(c, value);
      }
    }
    // With no preview undersampling the viewport already holds the full-size result, so at most
    // the average fill is left to do.
    if (previewUnder == 1) {
      if (LayerRenderSwitches::get(11) && hasValidGBuffer()) viewport->fillAverageColor(refineChannels);
    } else {
      // The edits reached just the smaller preview, so the same channels are now composited at
      // viewport size.
      viewport->dirtyChannels |= refineChannels;
      viewport->resize(vw, vh);
      if (viewport->dirtyChannels) {
        ++renderCount;
        // The first pass of this call may have restored the state already, and once is enough.
        if (!restored) {
          restoreGpuState();
          if (root) root->validateMaskTiles();
        }
      }
      finalChannels |= viewport->composite(nullptr);
      viewport->acceptChannels(channelMask);
      lastRecomposited |= finalChannels;
    }
    refineChannels = 0;
  }
  // The maps' texels changed under the materials that show them.
  if (finalChannels || previewChannels) noteTextureContentsChanged();
  // Thumbnails.
  const uint32_t layerBits = thumbnailChanges();
  if (finalChannels || previewChannels || layerBits) {
    // Pushed back by each change, so thumbnails are not redrawn during a stroke but half a second
    // after the last change; a full recomposite draws them at once.
    thumbnailDeadline = now() + 500000;
    pendingChannelThumbnails |= finalChannels | previewChannels;
    pendingLayerThumbnails |= layerBits;
  }
  // For a project that is not the current one the bits stay pending until it is.
  if (current && (full || now() >= thumbnailDeadline)) {
    if (pendingLayerThumbnails) renderLayerThumbnails(pendingLayerThumbnails, false);
    if (pendingChannelThumbnails) renderChannelThumbnails(pendingChannelThumbnails);
    pendingLayerThumbnails = 0;
    pendingChannelThumbnails = 0;
  }
  const uint32_t changed = finalChannels | previewChannels;
  // A channel that composited again is no longer failed, so noteChannelFailure will report its
  // next failure.
  for (int c = 0; c < kProjectChannels; ++c)
    if (changed & (1u << c)) failedChannels &= ~(1u << c);
  // Materials are told of a change in channel 10 explicitly, on top of the general notice that
  // texture contents changed.
  if (changed & (1u << 10))
    for (const SmartReference<MaterialResource>& material : collectMaterials()) postMaterialChange(material.get(), 1, false, false, false);
  ProjectMemoryReport report;
  buildMemoryReport(report);
}

// Compares with the hashes of the last call and stores the new ones, so a second call without
// changes returns 0: the caller must keep the bits it gets.
uint32_t LayerProject::thumbnailChanges() {
  uint32_t bits = 0;
  if (!root) return 0;
  LayerHashQuery query;
  query.channel = activeChannel;
  query.withMask = true;
  // Visibility is left out of the hash, so hiding or showing a layer does not by itself cause a
  // redraw.
  query.skipVisibility = true;
  const uint64_t active = root->channelHash(query);
  // Seeded with the channel index, so switching the active channel counts as a change even where
  // two channels hash alike.
  const uint64_t activeHash = layerHashBytes(uint64_t(uint32_t(activeChannel)), &active, 8);
  if (activeHash != lastActiveThumbnailHash) {
    lastActiveThumbnailHash = activeHash;
    bits |= 1u << activeChannel;
  }
  query.channel = 0;
  const uint64_t mask = root->channelHash(query);
  const uint64_t maskHash = layerHashBytes(0, &mask, 8);
  if (maskHash != lastMaskThumbnailHash) {
    lastMaskThumbnailHash = maskHash;
    bits |= 1u;
  }
  return bits;
}

void LayerProject::renderLayerThumbnails(uint32_t p_bits, bool p_force) {
  if (!root || !cpr::Render::isInitialized()) return;
  restoreGpuState();
  LayerRenderer& renderer = viewportCompositor()->renderer;
  ThumbnailDrawer drawer(renderer);
  // The orvo:: prefix is needed: inside this method the plain name finds the member, which hides
  // the free function. Thumbnails are drawn for the active channel and for the mask, each on its
  // own bit unless forced.
  if (p_force || (p_bits & (1u << activeChannel))) orvo::renderLayerThumbnails(drawer, *root, activeChannel);
  if (p_force || (p_bits & 1u)) orvo::renderLayerThumbnails(drawer, *root, 0);
}

void LayerProject::renderChannelThumbnails(uint32_t p_bits) {
  if (currentProject() != this) {
    // A deadline in the past makes the project's next recomposite as the current one draw its
    // thumbnails without waiting.
    thumbnailDeadline = 0;
    return;
  }
  if (!cpr::Render::isInitialized()) return;
  restoreGpuState();
  LayerRenderer& renderer = viewportCompositor()->renderer;
  // Starts at 1: channel 0 is the mask and gets no channel thumbnail here.
  for (int c = 1; c < kProjectChannels; ++c) {
    if (!(p_bits & (1u << c))) continue;
    if (!channelBuffers[c] || !channelThumbnails[c] || !channelThumbnails[c]->hasGpuTexture()) continue;
    // A constant colour can be copied as well as a GPU texture; a buffer whose texture is not on
    // the GPU is skipped.
    if (channelBuffers[c]->hasGpuTexture() || !channelBuffers[c]->hasTexture())
      renderer.copyBuffer(*channelThumbnails[c], *channelBuffers[c]);
  }
}

void LayerProject::activate() {
  refreshInputMaps(true);
  updateLinkedMeshes();
  // If nothing went stale while the project was inactive, its maps still hold and refreshing
  // inputs and meshes is enough.
  if (!gbuffersStale) return;
  restoreGpuState();
  evaluateMaskedLayers();
  // Asks for the final result, so the viewport compositor runs at once and the user does not see a
  // reduced preview first.
  recomposite(false, false, true);
}

// Not a pure check: collectIds gives repeated ids new values and corrects mask-stack channels on
// the way. A repaired id does not make the result false; a selected layer outside the tree or a
// hierarchy error does.
bool LayerProject::validate() {
  for (const SmartReference<Layer>& selected : selection) {
    if (!root || !root->contains(selected.get())) {
      logError("Project %s has an invalid layer (%s) selected", owner ? owner->name.c_str() : "",
               selected ? selected->name.c_str() : "");
      // The ids are put right even though the check has already failed.
      if (root) {
        std::map<uint64_t, std::string> effects, layers;
        collectIds(*root, effects, layers, *this, 0);
      }
      return false;
    }
  }
  // A project without layers is valid as long as nothing is selected.
  if (!root) return true;
  std::map<uint64_t, std::string> effects, layers;
  collectIds(*root, effects, layers, *this, 0);
  return root->findHierarchyError() == nullptr;
}

}  // namespace orvo
