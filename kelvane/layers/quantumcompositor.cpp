#include "layers/quantumcompositor.h"

#include <cstring>

#include "core/log.h"
#include "core/profiler.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gui/progresswindow.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderswitches.h"
#include "layers/layertreeops.h"
#include "layers/projectchannels.h"
#include "layers/projectmemoryreport.h"
#include "layers/quantumtuning.h"

namespace orvo {

namespace {

QuantumCompositor* g_current = nullptr;
SmartReference<TextureResource> g_noise[5];

constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

uint64_t fnvMix(uint64_t p_hash, const void* p_data, size_t p_size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_data);
  for (size_t i = 0; i < p_size; ++i) p_hash = (p_hash ^ bytes[i]) * kFnvPrime;
  return p_hash;
}

bool isPassThru(const Layer& p_layer, int p_channel) { return p_layer.blendMode[p_channel] == 14; }

// The layer is a mask of its parent, or its parent lies in a mask stack.
bool inMaskStack(const Layer& p_layer) {
  if (!p_layer.parent) return false;
  for (const SmartReference<Layer>& mask : p_layer.parent->masks)
    if (mask.get() == &p_layer) return true;
  return p_layer.parent->isInMaskStack();
}

bool filtersBelow(const Layer& p_layer) { return p_layer.contentEffect && p_layer.contentEffect->isAdjustment(); }

void createNoiseTextures() {
  if (g_noise[0]) return;
  const int sources[5] = {0, 0, 2, 1, 3};
  for (int n = 0; n < 5; ++n) {
    std::vector<uint8_t> texels = QuantumCompositor::noiseImage(sources[n]);
    cpr::TextureDesc desc;
    desc.width = 256;
    desc.height = 256;
    desc.format = sources[n] < 2 ? uint8_t(cpr::BGRA8) : uint8_t(cpr::RG8);
    desc.sRGB = n == 1 ? 1 : 0;
    SmartReference<TextureResource> texture(new TextureResource);
    if (!texture->texture().createWithData(desc, texels.data())) {
      logError("The compositor's noise texture %d could not be created.", n + 1);
      continue;
    }
    g_noise[n] = texture;
  }
}

}  // namespace

// The noise textures live until the layer passes' GPU resources are released.
void releaseQuantumNoiseTextures() {
  for (SmartReference<TextureResource>& texture : g_noise) texture = nullptr;
}

uint64_t quantumStasisKey(const std::string& p_name) {
  uint64_t h = kFnvBasis;
  for (unsigned char c : p_name) h = (h * kFnvPrime) ^ uint64_t(c);
  return h;
}

uint64_t layerChannelSettingsHash(const LayerProject& p_project, const Layer& p_layer, int p_channel) {
  const ChannelFormat format = channelBufferFormat(p_project.mapOptions.formats[p_channel], 1);
  const uint8_t fields[6] = {uint8_t(format.sRGB || format.manualSRGB), uint8_t(format.bitsPerChannel > 8),
                             uint8_t(format.bitsPerChannel), uint8_t(format.channelCount), uint8_t(format.isFloat),
                             uint8_t(p_channel == 1 && p_project.mapOptions.tangentHandedness == 1)};
  uint64_t h = fnvMix(kFnvBasis, fields, sizeof(fields));
  const int32_t mode = p_layer.blendMode[p_channel];
  h = fnvMix(h, &mode, sizeof(mode));
  const uint8_t enabled = (p_layer.channelMask >> p_channel) & 1u;
  return fnvMix(h, &enabled, 1);
}

// The channel's stack as the keys see it: every layer but the quantum layer and what lies inside
// it, together with the place the quantum layer holds in the tree. An edit that changes the layer
// and its surroundings at once (an undo can bring both) changes this where the layer's own hash
// hides the change of the stack hash.
uint64_t surroundingHash(const Layer& p_layer, int p_channel) {
  const Layer* root = &p_layer;
  while (root->getParent()) root = root->getParent();
  LayerHashQuery query;
  query.channel = p_channel;
  query.withMask = true;
  query.skip = &p_layer;
  uint64_t h = root->channelHash(query);
  for (const Layer* at = &p_layer; at->getParent(); at = at->getParent()) {
    const Layer& parent = *at->getParent();
    uint32_t place = 0;
    while (place < parent.children.size() && parent.children[place].get() != at) ++place;
    h = fnvMix(h, &place, sizeof(place));
  }
  return h;
}

// ---- KeySet

QuantumCompositor::KeySet::KeySet() : subKeyCache(256) {}

void QuantumCompositor::KeySet::reset(bool p_full) {
  for (Key& key : keys) key = Key();
  for (int i = 0; i < 3; ++i) {
    keysBlue[i] = nullptr;
    curves[i] = nullptr;
    curvesBlue[i] = nullptr;
  }
  noiseReferences[0] = noiseReferences[1] = nullptr;
  if (!p_full) return;
  const uint8_t defaults[6] = {0, 51, 102, 153, 204, 255};
  std::memcpy(baseValues, defaults, sizeof(baseValues));
  triedBaseValues.clear();
  converged = false;
  for (SmartReference<TextureResource>& entry : subKeyCache) entry = nullptr;
  initialBadness = -1.0f;
  bestBadness = 9999999.0f;
  linearBadness = 9999999.0f;
  fourChannelBadness = 9999999.0f;
  piecewiseBadness = 999999.0f;
}

bool QuantumCompositor::KeySet::isReady(const QuantumCompositor& p_compositor) const {
  if (!keys[0].texture || !keys[1].texture) return false;
  if (!keys[2].texture && !p_compositor.maskMode) return false;
  return mode == 0 || (curves[0] && curves[1] && curves[2]);
}

void QuantumCompositor::KeySet::setBaseValues(const uint8_t p_values[6]) {
  if (std::memcmp(baseValues, p_values, sizeof(baseValues)) != 0) {
    // Parts made for the old values would be drawn with the new ones.
    keysBlue[0] = keysBlue[1] = nullptr;
    if (channel != 1)
      for (int i = 0; i < 3; ++i) curves[i] = curvesBlue[i] = nullptr;
  }
  std::memcpy(baseValues, p_values, sizeof(baseValues));
  keys[0].texture = subKeyCache[baseValues[0]];
  keys[1].texture = subKeyCache[baseValues[5]];
  std::memset(errorHistogram, 0, sizeof(errorHistogram));
  rms = -1.0f;
  max = -1.0f;
}

void QuantumCompositor::KeySet::keyValue(int p_key, bool p_maskMode, float r_value[4]) const {
  const float b0 = float(baseValues[0]) / 255.0f, b5 = float(baseValues[5]) / 255.0f;
  if (p_maskMode) {
    const float a = p_key == 0 ? b0 : p_key == 1 ? b5 : 0.0f;
    r_value[0] = r_value[1] = r_value[2] = 0.0f;
    r_value[3] = a;
    return;
  }
  if (channel == 1) {
    r_value[0] = p_key == 1 ? 1.0f : 0.0f;
    r_value[1] = r_value[2] = 0.5f;
    r_value[3] = p_key == 2 ? 0.0f : 1.0f;
    return;
  }
  const float v = p_key == 1 ? b5 : b0;
  r_value[0] = r_value[1] = r_value[2] = v;
  r_value[3] = p_key == 2 ? 0.0f : 1.0f;
}

void QuantumCompositor::KeySet::subKeyValue(int p_index, bool p_maskMode, float r_value[4]) const {
  const float b = float(baseValues[p_index < 0 ? 0 : p_index > 5 ? 5 : p_index]) / 255.0f;
  if (p_maskMode) {
    r_value[0] = r_value[1] = r_value[2] = 0.0f;
    r_value[3] = b;
  } else {
    r_value[0] = r_value[1] = r_value[2] = b;
    r_value[3] = 1.0f;
  }
}

// ---- life cycle

QuantumCompositor::QuantumCompositor(LayerProject* p_project) : FullCompositor(p_project) {
  calibrationRenderer.project = p_project;
  calibrationRenderer.maskCacheEnabled = false;
  calibrationRenderer.maskCacheRequested = false;
  g_current = this;
  if (cpr::Render::isInitialized()) createNoiseTextures();
}

QuantumCompositor::~QuantumCompositor() {
  g_current = nullptr;
  renderer.releaseBuffers();
  calibrationRenderer.releaseBuffers();
  calibrationTarget = nullptr;
  cachedInterpolator = nullptr;
  splitShader = mergeShader = nullptr;
  multiplierShaders[0] = multiplierShaders[1] = nullptr;
  renderShaders.clear();
  calibrationKeySets.clear();
  for (KeySet& set : keySets) set = KeySet();
}

QuantumCompositor* QuantumCompositor::current() { return g_current; }

void QuantumCompositor::setCurrent(QuantumCompositor* p_compositor) { g_current = p_compositor; }

TextureResource* QuantumCompositor::noiseTexture(int p_index) {
  if (p_index < 1 || p_index > 5) return nullptr;
  return g_noise[p_index - 1].get();
}

std::vector<uint8_t> QuantumCompositor::noiseImage(int p_image) {
  const int components = p_image < 2 ? 4 : 2;
  std::vector<uint8_t> texels(size_t(65536) * size_t(components));
  uint32_t h = 0;
  for (uint32_t i = 0; i < 65536u; ++i) {
    h = h * 0xA9FC6809u + 0x1E278E7Au;
    const uint8_t v = uint8_t((h >> 16) & 0xFFu);
    const uint8_t column = uint8_t(i % 256u);
    uint8_t* t = &texels[size_t(i) * size_t(components)];
    switch (p_image) {
      case 0: t[0] = v, t[1] = v, t[2] = v, t[3] = 255; break;
      case 1: t[0] = v, t[1] = v, t[2] = v, t[3] = column; break;
      case 2: t[0] = v, t[1] = 255; break;
      default: t[0] = v, t[1] = column; break;
    }
    for (uint32_t k = 0; k < i / 256u; ++k) h = h * 0xA9FC6809u + 0x1E278E7Au;
  }
  return texels;
}

bool QuantumCompositor::resize(uint32_t p_width, uint32_t p_height) {
  const bool changed = FullCompositor::resize(p_width, p_height);
  if (changed) clearKeys();
  return changed;
}

void QuantumCompositor::releaseBuffers() {
  renderer.releaseBuffers();
  clearKeys();
  dirtyChannels = 0;
}

uint32_t QuantumCompositor::postProcess(uint32_t p_changed, const cpr::Texture*) {
  return Compositor::postProcess(p_changed, nullptr);
}

ChannelFormat QuantumCompositor::keyChannelFormat(int p_channel) const {
  if (!project || p_channel < 0 || p_channel >= 24) return ChannelFormat();
  ChannelFormat format = channelBufferFormat(project->mapOptions.formats[p_channel], 1);
  format.leftHandedNormals = p_channel == 1 && project->mapOptions.tangentHandedness == 1;
  return format;
}

// ---- the quantum layer and its keys

Layer* QuantumCompositor::quantumLayer() const {
  if (!project) return nullptr;
  Layer* layer = project->firstSelected();
  if (!layer) return nullptr;
  int depth = 0;
  while (layer->parent && inMaskStack(*layer) && depth++ < kLayerMaxDepth) layer = layer->parent;
  while (filtersBelow(*layer) && layer->parent && layer->parent->parent && depth++ < kLayerMaxDepth)
    layer = layer->parent;
  if (filtersBelow(*layer)) return nullptr;
  return layer;
}

bool QuantumCompositor::validateKeys(uint32_t p_mask) {
  if (!project) return true;
  bool changed = false;
  Layer* selected = project->firstSelected();
  bool wantedMask = selected && inMaskStack(*selected);
  if (!wantedMask && selected) wantedMask = isMaskEffect(project->selectedEffect());
  Layer* L = quantumLayer();
  if (!L || quantumLayerId != L->uid || maskMode != wantedMask) {
    const uint64_t previous = quantumLayerId;
    quantumLayerId = L ? L->uid : 0;
    clearKeys();
    maskMode = wantedMask;
    ignoredChannels = 0;
    if (previous != 0) changed = true;
  }
  if (!L) return !changed;
  LayerHashQuery query;
  query.channel = 0;
  const uint64_t h = L->channelHash(query);
  if ((!maskMode || h == keySets[0].layerHash) && keySets[0].stackHash != channelHashes[0]) {
    if (!L->visible) return !changed;
    clearKeys();
    changed = true;
    keySets[0].stackHash = channelHashes[0];
    keySets[0].layerHash = h;
    ignoredChannels = 0;
  }
  if (!L->visible) return !changed;
  for (int f = 0; f < 24; ++f) {
    if (!(p_mask & (1u << f)) || isPassThru(*L, f) || (f == 0 && !maskMode)) continue;
    query.channel = f;
    const uint64_t l = L->channelHash(query);
    const uint64_t m = layerChannelSettingsHash(*project, *L, f);
    // In mask mode the layer lies in a mask stack, which the stack hash takes whole.
    const uint64_t around = maskMode ? 0 : surroundingHash(*L, f);
    KeySet& set = keySets[f];
    if ((set.stackHash != channelHashes[f] && l == set.layerHash) || m != set.settingsHash ||
        around != set.surroundHash) {
      set.reset(true);
      calibrationKeySet(f).reset(true);
      changed = true;
    }
    set.stackHash = channelHashes[f];
    set.layerHash = l;
    set.settingsHash = m;
    set.surroundHash = around;
  }
  return !changed;
}

void QuantumCompositor::clearKeys() {
  // Key sets exist only after a preprocessing, which looks up every calibration set.
  if (calibrationKeySets.empty()) return;
  for (KeySet& set : keySets) set = KeySet();
  calibrationKeySets.clear();
  ignoredChannels = 0;
  if (project) dirtyChannels |= project->channelMask;
  // The tuning channel's calibration set is created anew and its values published.
  publishTuningValues();
}

void QuantumCompositor::markChannels(uint32_t p_mask, bool p_force) {
  if (!project || project != currentProject()) {
    FullCompositor::markChannels(p_mask, p_force);
    return;
  }
  g_current = this;
  loadShaders();
  // Keys are rendered in the storage the channels composite in.
  syncChannelFormats();
  restoreStasis();
  if (!quantumLayer()) {
    FullCompositor::markChannels(p_mask, p_force);
    return;
  }
  const uint64_t whole = project->channelHash(0);
  const bool all = p_force || whole != channelHashes[0];
  uint32_t changed = 0;
  for (int i = 0; i < 24; ++i) {
    if (!(p_mask & (1u << i))) continue;
    const uint64_t hash = i == 0 ? whole : project->channelHash(i);
    if (all || hash != channelHashes[i]) {
      channelHashes[i] = hash;
      changed |= 1u << i;
    }
  }
  if (project->mapOptions.useBumpAsDetailNormals && (changed & kNormalBumpMask)) changed |= kNormalBumpMask;
  dirtyChannels |= changed;

  const bool unchanged = validateKeys(p_mask);
  QuantumTuningValues& tuning = quantumTuning();
  if (tuning.profilingRequest) {
    tuning.profilingRequest = false;
    clearKeys();
    ProfileScope zone("Quantum Generate");
    preprocessLayer();
  } else {
    preprocessLayer();
  }
  if (project->liveCompositor.get() == this && !unchanged && dirtyChannels != 0) {
    auto* second = dynamic_cast<QuantumCompositor*>(project->finalCompositor.get());
    if (second) {
      second->validateKeys(p_mask);
      if (second != this) second->calibrationKeySets = calibrationKeySets;
      second->preprocessLayer();
      for (int i = 0; i < 24; ++i) {
        if (!(p_mask & (1u << i))) continue;
        second->keySets[i].stackHash = keySets[i].stackHash;
        second->channelHashes[i] = channelHashes[i];
      }
      second->dirtyChannels = dirtyChannels;
    }
  }
}

bool QuantumCompositor::preprocessLayer() {
  Layer* L = quantumLayer();
  if (!L || !project) return false;
  for (int c = 0; c < 24; ++c)
    if (isPassThru(*L, c)) ignoredChannels |= 1u << c;
  const uint32_t enabled = project->channelMask;
  std::vector<int> processed;
  bool missing = false;
  for (int i = 1; i < 24; ++i) {
    if (!(enabled & (1u << i)) || (ignoredChannels & (1u << i)) || isPassThru(*L, i)) continue;
    if (!(quantumChannelMask() & (1u << i))) {
      if (keySets[i].keys[0].texture) {
        keySets[i].reset(true);
        calibrationKeySet(i).reset(true);
      }
      continue;
    }
    processed.push_back(i);
    if (!keySets[i].isReady(*this)) missing = true;
  }
  std::unique_ptr<ProgressWindow> progress;
  if (missing) progress = showProgressWindow("Pre-processing Layer", false);
  // Calibration of base values and curve modes reports the first half.
  calibrate(progress.get());
  const size_t N = processed.size();
  for (size_t n = 0; n < N; ++n) {
    const int i = processed[n];
    if (progress) progress->setProgress(0.5f + 0.5f * float(n) / float(N));
    keySets[i].channel = i;
    calibrationKeySet(i).channel = i;
    const bool wasReady = keySets[i].isReady(*this);
    const bool made = generateKeys(keySets[i], false);
    if (made && !wasReady && keySets[i].isReady(*this)) channelHashes[i] = 0;
    if (progress) progress->setProgress(0.5f + 0.5f * float(n + 1) / float(N));
  }
  return false;
}

// ---- compositing

uint32_t QuantumCompositor::composite(const cpr::Texture* p_clipMask) {
  ProfileScope zone("QuantumComposite");
  resetCounters();
  syncChannelFormats();
  // Only a pass that composites gives the channels back their textures: a project let go of
  // (its maps constant) that has nothing to composite stays without them.
  if (project && dirtyChannels) project->ensureGpuChannelBuffers();
  uint32_t result = 0;
  std::memset(lastPaths, 0, sizeof(lastPaths));
  for (int i = 0; i < 24; ++i) {
    if (!(dirtyChannels & (1u << i))) continue;
    dirtyChannels &= ~(1u << i);
    if (i == 0) {
      result |= 1u;
    } else if (project && (project->channelMask & (1u << i))) {
      if (RenderChannel(i, p_clipMask)) result |= 1u << i;
      else project->noteChannelFailure(i, failureCause);
    }
    processQueuedSparseMeshes();
  }
  result = postProcess(result, nullptr);
  generateMips(result);
  if (result) keepCounters();
  if (cachedInterpolator) {
    renderer.recycleBuffer(cachedInterpolator);
    cachedInterpolator = nullptr;
  }
  return result;
}

bool QuantumCompositor::RenderChannel(int p_channel, const cpr::Texture* p_clipMask) {
  if (p_channel < 0 || p_channel >= 24) return false;
  auto standard = [&](const cpr::Texture* p_clip) {
    lastPaths[p_channel] = 2;
    return FullCompositor::RenderChannel(p_channel, p_clip);
  };
  if (!project || project != currentProject()) return standard(p_clipMask);
  if (p_channel == 0) return false;
  if (!(quantumChannelMask() & (1u << p_channel)) || (ignoredChannels & (1u << p_channel))) {
    ProfileScope bypass("Bypass--use full");
    return standard(nullptr);
  }
  Layer* L = quantumLayer();
  KeySet& keys = keySets[p_channel];
  // A layer whose channel is switched off contributes nothing there: the stack is drawn as is.
  if (!L || !keys.isReady(*this) || isPassThru(*L, p_channel) || !((L->channelMask >> p_channel) & 1u))
    return standard(nullptr);
  // Keys made for another size or format (restored across a resize) are dropped, not drawn.
  SmartReference<BufferPool::Buffer> target = channelBuffer(p_channel);
  if (!target || !target->hasGpuTexture()) return standard(nullptr);
  const cpr::TextureDesc& keyDesc = keys.keys[0].texture->texture().getDesc();
  if (keyDesc.width != target->width() || keyDesc.height != target->height()) {
    keys.reset(false);
    return standard(nullptr);
  }
  const float opacity = L->channelOpacity[p_channel] * L->opacityMultiplier;
  // The neutral key holds the layer replaced by nothing, which is the stack without it in every
  // mode but Replace: there it lays the nothing down over what lies below.
  const bool replaces = !maskMode && L->blendMode[p_channel] == 4;
  // Add sums the layer onto what lies below, and the keys hold that sum as a fixed-point map
  // stores it, cut at 1: blended by a partial opacity or coverage they come out short wherever the
  // sum passed 1. The quantum pass adds the layer's share at full coverage instead; the Normal
  // channel's pass does not, so there such a layer is composited in full.
  if (!maskMode && p_channel == 1 && L->blendMode[p_channel] == 2 && opacity > 0.0f &&
      (opacity < 1.0f || interpolatorCoverageMixed(p_channel)) && !renderer.channelFormat(p_channel).isFloat)
    return standard(nullptr);
  // A group in Add around the layer adds the layer's share as well, which the keys (the group's
  // sum at full coverage, cut at 1) cannot give for a layer that only partly covers: there the
  // live frames were up to 49/255 short, so such a layer is composited in full.
  if (!maskMode && opacity > 0.0f && !renderer.channelFormat(p_channel).isFloat)
    for (const Layer* a = L->parent; a && a->parent; a = a->parent)
      if (a->blendMode[p_channel] == 2) return standard(nullptr);
  if (!L->visible || opacity == 0.0f) {
    if (replaces) return standard(nullptr);
    lastPaths[p_channel] = 3;
    return renderNeutralKey(p_channel);
  }
  std::string label = std::string("QC: ") + projectChannelName(p_channel);
  ProfileScope channelZone(label.c_str());
  SmartReference<BufferPool::Buffer> interpolator;
  {
    ProfileScope zone("Interpolator");
    if (cachedInterpolator) {
      interpolator = cachedInterpolator;
    } else {
      interpolator = renderInterpolator(maskMode ? 0 : p_channel, false);
      if (maskMode && interpolator) cachedInterpolator = interpolator;
    }
  }
  if (!interpolator || !interpolator->hasGpuTexture()) {
    if (interpolator && !maskMode) renderer.recycleBuffer(interpolator);
    if (replaces) return standard(nullptr);
    lastPaths[p_channel] = 3;
    return renderNeutralKey(p_channel);
  }
  cpr::Output* previous = cpr::Render::getOutput();
  float value[4] = {0, 0, 0, 0};
  bool drawn = false;
  // The interpolator is rendered at full opacity, so the layer's opacity is applied here once,
  // on both paths.
  const bool pathA = LayerRenderSwitches::get(11) && project->hasValidGBuffer() && !quantumTuning().testRunActive;
  // The pass writes the compositing storage; a channel map of another format (16-bit emulated
  // sRGB compositing into an 8-bit sRGB map) takes the result through the converting copy.
  const bool converted = !(target->description.format == renderer.channelFormat(p_channel));
  if (pathA || converted) {
    SmartReference<BufferPool::Buffer> scratch = renderer.acquireBuffer(renderer.channelFormat(p_channel));
    if (scratch && renderer.bindTarget(*scratch, 0)) {
      ProfileScope zone("Quantum Render(Path A)");
      drawn = drawQuantum(keys, interpolator->gpuTexture(), opacity, value, false);
      if (drawn) drawn = limitPadding(p_channel, scratch, nullptr);
    }
    renderer.recycleBuffer(scratch);
  } else {
    ProfileScope zone("Quantum Render(Path B)");
    if (renderer.bindTarget(*target, 0)) drawn = drawQuantum(keys, interpolator->gpuTexture(), opacity, value, false);
  }
  cpr::Render::setOutput(previous);
  if (!maskMode) renderer.recycleBuffer(interpolator);
  if (!drawn) return standard(nullptr);
  ++interpolatorsRendered;
  lastPaths[p_channel] = 1;
  return true;
}

bool QuantumCompositor::renderNeutralKey(int p_channel) {
  if (p_channel < 0 || p_channel >= 24) return false;
  KeySet& keys = keySets[p_channel];
  const int k = maskMode ? 0 : 2;
  SmartReference<BufferPool::Buffer> target = channelBuffer(p_channel);
  if (!target || !target->hasGpuTexture() || !keys.keys[k].texture) return false;
  cpr::Output* previous = cpr::Render::getOutput();
  bool drawn = false;
  if (keys.keysBlue[k] && keys.splitBlue) {
    if (mergeShader && renderer.bindTarget(*target, 0) && renderer.useShader(mergeShader.get())) {
      cpr::Render::setTexture("tRG", &keys.keys[k].texture->texture());
      cpr::Render::setTexture("tB", &keys.keysBlue[k]->texture());
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::draw(3);
      cpr::Render::setShader(nullptr);
      drawn = true;
    }
  } else {
    ChannelFormat format = keyChannelFormat(p_channel);
    const cpr::TextureDesc& desc = keys.keys[k].texture->texture().getDesc();
    format.setFromTextureFormat(desc.format);
    format.sRGB = desc.sRGB != 0;
    renderer.copyTexture(*target, &keys.keys[k].texture->texture(), format);
    drawn = true;
  }
  cpr::Render::setOutput(previous);
  return drawn;
}

void QuantumCompositor::reportMemory(ProjectMemoryReport& r_report) const {
  renderer.reportMemory(r_report);
  auto addSet = [&](const KeySet& p_set) {
    for (int i = 0; i < 3; ++i) {
      if (p_set.keys[i].texture) r_report.addTexture(&p_set.keys[i].texture->texture(), 1);
      if (p_set.curves[i]) r_report.addTexture(&p_set.curves[i]->texture(), 3);
      if (p_set.keysBlue[i]) r_report.addTexture(&p_set.keysBlue[i]->texture(), 4);
      if (p_set.curvesBlue[i]) r_report.addTexture(&p_set.curvesBlue[i]->texture(), 4);
    }
    for (const SmartReference<TextureResource>& entry : p_set.subKeyCache)
      if (entry) r_report.addTexture(&entry->texture(), 1);
    for (const SmartReference<TextureResource>& entry : p_set.noiseReferences)
      if (entry) r_report.addTexture(&entry->texture(), 8);
  };
  for (const KeySet& set : keySets) addSet(set);
  for (const auto& entry : calibrationKeySets) addSet(entry.second);
  if (cachedInterpolator) r_report.addBuffer(cachedInterpolator.get(), 8);
  if (calibrationTarget) r_report.addTexture(&calibrationTarget->texture(), 8);
  calibrationRenderer.reportMemory(r_report);
}

}  // namespace orvo
