// The GPU passes of the live compositor: key images, noise references, the interpolator, the
// response curves, key packing and the quantum pass itself.
#include <cstring>

#include "core/log.h"
#include "core/profiler.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/layerstackevaluation.h"
#include "layers/layertreeops.h"
#include "layers/quantumcompositor.h"
#include "layers/quantumtuning.h"

namespace orvo {

namespace {

// Renders the images the quantum pass needs and draws the pass itself. generateKeys() drives the
// preparation: renderKey() draws the stack with the edited layer replaced by a constant,
// buildCurves() condenses six such renders into response curves, and packKeys() splits the results
// into smaller textures. drawQuantum() then binds a key set with an interpolator and fills
// whatever output is current. Packing has to follow the curves, because they are built from whole
// keys. Live and calibration work use separate renderers but the same code.
constexpr const char* kShaderFolder = "data/shader/paint/quantum/";

// Returns null when the GPU texture cannot be created, so callers test the reference before
// binding it.
SmartReference<TextureResource> makeTexture(const cpr::TextureDesc& p_desc) {
  SmartReference<TextureResource> texture(new TextureResource);
  if (!texture->texture().create(p_desc, nullptr, 0)) return nullptr;
  return texture;
}

// No vertex layout is bound, so the vertex shader has to derive the three corners from the vertex
// index.
void drawTriangle() {
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(3);
}

// Makes an output over the textures current for the lifetime of the object and restores the
// previous output afterwards.
class ScopedOutput {
 public:
  // The textures take the render slots in list order, which has to match the order of the fragment
  // shader's outputs. If creation fails the previous output stays current, so callers check ok()
  // before they draw.
  ScopedOutput(std::initializer_list<const cpr::Texture*> p_textures) : m_previous(cpr::Render::getOutput()) {
    cpr::OutputDesc desc;
    uint32_t slot = 0;
    for (const cpr::Texture* texture : p_textures) desc.render[slot++].texture = texture;
    m_ok = m_output.create(desc);
    if (m_ok) cpr::Render::setOutput(&m_output);
  }
  ~ScopedOutput() {
    // The previous output comes back first, so that m_output is no longer current when it is
    // destroyed.
    cpr::Render::setOutput(m_previous);
    m_output.destroy();
  }
  bool ok() const { return m_ok; }

 private:
  cpr::Output* m_previous;
  cpr::Output m_output;
  bool m_ok = false;
};

}  // namespace

// Forces the quantum layer fully opaque and visible for a key or reference render.
struct QuantumCompositor::LayerOverride {
  // The blend mode is saved here but left unchanged. renderInterpolator() sets it after
  // construction and relies on the destructor to put it back. The index is not checked, so callers
  // go through keyRenderingAllowed() first.
  LayerOverride(Layer& r_layer, int p_channel) : layer(r_layer), channel(p_channel) {
    channelOpacity = r_layer.channelOpacity[p_channel];
    opacity = r_layer.opacityMultiplier;
    visible = r_layer.visible;
    blendMode = r_layer.blendMode[p_channel];
    r_layer.channelOpacity[p_channel] = 1.0f;
    r_layer.opacityMultiplier = 1.0f;
    r_layer.visible = true;
  }
  // Restoring in the destructor covers every way out of the scope, so a key render leaves no trace
  // in the edited layer.
  ~LayerOverride() {
    layer.channelOpacity[channel] = channelOpacity;
    layer.opacityMultiplier = opacity;
    layer.visible = visible;
    layer.blendMode[channel] = blendMode;
  }
  Layer& layer;
  int channel;
  float channelOpacity, opacity;
  bool visible;
  int32_t blendMode;
};

// The calibration renderer is fixed at 256 x 256, the size of the noise textures. It takes over
// the live format overrides, so that its keys have the same storage as the live ones. Callers
// reset the state of the returned renderer before they use it.
LayerRenderer& QuantumCompositor::rendererFor(bool p_calibration) {
  LayerRenderer& r = p_calibration ? calibrationRenderer : renderer;
  if (p_calibration) r.setSize(256, 256);
  r.project = project;
  r.channelFormatOverrides = renderer.channelFormatOverrides;
  return r;
}

// The channel range is tested here because the callers go on to index the layer's per-channel
// arrays with it.
bool QuantumCompositor::keyRenderingAllowed(int p_channel) const {
  return project && project->root && p_channel >= 0 && p_channel < 24 && quantumLayer();
}

// A failed load leaves m_white null, so the next call tries again.
SmartReference<TextureResource> QuantumCompositor::whiteTexture() {
  if (!m_white) {
    cpr::TextureDesc desc;
    m_white = getTextureResource("data/texture/white.tga", desc, 0, false);
  }
  return m_white;
}

// A constant result (a stack of fills) is given a texture of the renderer's size.
static SmartReference<TextureResource> bufferTexture(SmartReference<BufferPool::Buffer> p_buffer, const LayerRenderer& p_renderer) {
  if (!p_buffer) return nullptr;
  // Keys are sampled as textures, so a result without one cannot be handed out as it is.
  if (!p_buffer->hasGpuTexture()) p_buffer->allocate(p_renderer.width, p_renderer.height);
  return p_buffer->texture;
}

// Draws the whole stack once with the edited layer standing in as a constant. The layer is forced
// opaque and visible for this, so the key does not depend on its current opacity, which
// drawQuantum() applies later. In mask mode only p_value[3] is used.
SmartReference<TextureResource> QuantumCompositor::renderKey(int p_channel, const float p_value[4], bool p_calibration) {
  if (!keyRenderingAllowed(p_channel)) return nullptr;
  Layer* L = quantumLayer();
  LayerRenderer& r = rendererFor(p_calibration);
  r.resetState();
  // The reference keeps the root alive for the length of the render.
  SmartReference<Layer> root = project->root;
  SmartReference<BufferPool::Buffer> result;
  {
    LayerOverride forced(*L, p_channel);
    if (maskMode) {
      r.replacedMaskLayer = L;
      r.replaceMaskValue = p_value[3];
      r.replaceMaskTexture = nullptr;
      result = renderLayerStack(r, *root, p_channel, false);
      // The live renderer is shared with ordinary compositing, where a replacement left in place
      // would go on hiding the layer's real mask.
      r.replacedMaskLayer = nullptr;
    } else {
      // The replacement colour is packed by the channel's component count when it is drawn
      // ((r, a) for two components), so it is given whole.
      const float v[4] = {p_value[0], p_value[1], p_value[2], p_value[3]};
      r.replacedLayer = L;
      std::memcpy(r.replaceColor, v, sizeof(v));
      // Without a buffer the constant colour is what replaces the layer; renderNoiseReference()
      // sets one to get noise instead.
      r.replaceBuffer = nullptr;
      result = renderLayerStack(r, *root, p_channel, false);
      r.replacedLayer = nullptr;
    }
  }
  return bufferTexture(result, r);
}

// Draws the real stack with noise in place of the edited layer, always on the calibration
// renderer. For variant 0 the noise is the same as in renderNoiseQuantum(), so both images come
// from the same input and can be compared texel by texel.
SmartReference<TextureResource> QuantumCompositor::renderNoiseReference(int p_channel, int p_variant) {
  if (!keyRenderingAllowed(p_channel)) return nullptr;
  Layer* L = quantumLayer();
  LayerRenderer& r = rendererFor(true);
  r.resetState();
  const ChannelFormat format = keyChannelFormat(p_channel);
  int noise = 1;
  // Variant 1 has a texture of its own only for linear storage of three or more components and,
  // further down, for masks. Otherwise both variants use the same noise.
  if (format.channelCount < 3 || maskMode) noise = 3;
  else if (format.sRGB) noise = 2;
  else noise = p_variant == 1 ? 4 : 1;
  SmartReference<Layer> root = project->root;
  SmartReference<BufferPool::Buffer> result;
  {
    LayerOverride forced(*L, p_channel);
    if (maskMode) {
      r.replacedMaskLayer = L;
      r.replaceMaskTexture = noiseTexture(p_variant == 1 ? 5 : 3);
      result = renderLayerStack(r, *root, p_channel, false);
      r.replacedMaskLayer = nullptr;
      r.replaceMaskTexture = nullptr;
    } else {
      r.replacedLayer = L;
      r.replaceBuffer = noiseTexture(noise);
      result = renderLayerStack(r, *root, p_channel, false);
      r.replacedLayer = nullptr;
      r.replaceBuffer = nullptr;
    }
  }
  return bufferTexture(result, r);
}

// Whether the quantum layer's own output on the channel carries its coverage in its colour: a
// content layer, or a group's children, composited over no backing (a soft brush edge or a colour
// of partial alpha comes out as colour times coverage).
bool QuantumCompositor::interpolatorCoverageMixed(int p_channel) const {
  const Layer* L = quantumLayer();
  if (maskMode || !L || p_channel < 0 || p_channel >= 24 || L->blendMode[p_channel] == 14) return false;
  // A layer with a content effect counts at once. For the others, one visible direct child that
  // affects the channel is enough.
  if (L->contentEffect) return true;
  for (const SmartReference<Layer>& child : L->children)
    if (child->visible && child->affectsChannel(p_channel, true)) return true;
  return false;
}

// Renders what the quantum pass looks up in the keys: the edited layer's mask in mask mode,
// otherwise the layer alone. The result always has a texture unless it is null.
SmartReference<BufferPool::Buffer> QuantumCompositor::renderInterpolator(int p_channel, bool p_calibration) {
  ProfileScope zone("Interpolator");
  if (!keyRenderingAllowed(p_channel)) return nullptr;
  Layer* L = quantumLayer();
  LayerRenderer& r = rendererFor(p_calibration);
  r.resetState();
  if (maskMode) {
    const bool cache = r.maskCacheEnabled;
    // The mask is evaluated with the cache off, so it reflects the edit in progress; the
    // renderer's own setting is put back right after.
    r.maskCacheEnabled = false;
    SmartReference<BufferPool::Buffer> mask = evaluateLayerMask(r, *L, true);
    r.maskCacheEnabled = cache;
    if (mask && !mask->hasGpuTexture()) mask->allocate(r.width, r.height);
    return mask;
  }
  SmartReference<BufferPool::Buffer> result;
  {
    // The layer's own output at full opacity in Normal mode: the quantum pass applies the
    // opacity once and the blend mode lives in the keys.
    LayerOverride forced(*L, p_channel);
    // This comes after the override has saved the real mode, which its destructor restores at the
    // end of the block.
    L->blendMode[p_channel] = 0;
    r.markedLayer = L;
    result = compositeLayer(r, nullptr, *L, p_channel, true);
    r.markedLayer = nullptr;
  }
  // The result holds its coverage mixed into its colour. The keys take the layer's colour as it
  // is laid down and the quantum pass blends it by the coverage, so the colour is brought back
  // first (a Replace of the mixed result over nothing does that) and the coverage kept beside it;
  // read as it was, the live frames of a group, or of an adjustment inside one, were 14/255 off,
  // and those of a layer of partial alpha showed its colour times its coverage (122/255 off).
  if (result && result->hasGpuTexture() && interpolatorCoverageMixed(p_channel)) {
    const ChannelFormat format = r.channelFormat(p_channel);
    SmartReference<BufferPool::Buffer> straight = r.acquireBuffer(format);
    LayerRenderPass pass(p_channel, result->description.format, format);
    pass.blendStage.blendMode = 4;
    pass.blendStage.sourcePremultiplied = true;
    // Texels of a normal map without coverage start from the flat normal (0.5, 0.5, 1), with zero
    // alpha so that the base adds no coverage.
    if (p_channel == 1) {
      const float flat[4] = {0.5f, 0.5f, 1.0f, 0.0f};
      std::memcpy(pass.blendStage.sourceBase, flat, sizeof(flat));
    }
    // If the pass fails the mixed result is kept and the spare buffer goes back to the pool, so
    // the function still has an image to return.
    if (straight && r.compositeTexture(*straight, result->gpuTexture(), pass, nullptr)) {
      r.recycleBuffer(result);
      result = straight;
    } else if (straight) {
      r.recycleBuffer(straight);
    }
  }
  // These adjustments are run on the interpolator itself. The keys answer texel by texel and
  // cannot carry a value from one texel to another.
  for (Layer* above : spatialAdjustmentsAbove(L)) result = compositeLayer(r, result, *above, p_channel, false);
  // A constant layer (a fill) is drawn through a texture of its colour like any other.
  if (result && !result->hasGpuTexture()) result->allocate(r.width, r.height);
  return result;
}

// Renders the stack at the six base levels and lets one pass turn the six images into three curve
// textures. If a render is missing it returns early and leaves r_curves as it was, and
// generateKeys() tries again while one of them is null.
void QuantumCompositor::buildCurves(int p_channel, SmartReference<TextureResource> (&r_curves)[3], bool p_calibration) {
  if (!keyRenderingAllowed(p_channel)) return;
  KeySet& k = p_calibration ? calibrationKeySet(p_channel) : keySets[p_channel];
  if (p_channel == 1 && !maskMode) {
    // The Normal channel keeps three plain renders in place of curves. Decoded as 2c - 1, the
    // colours are the directions (0, -1, 0), (0, 0, 1) and (0, 1, 0).
    const float values[3][4] = {{0.5f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.5f, 1.0f}};
    for (int i = 0; i < 3; ++i) r_curves[i] = renderKey(p_channel, values[i], p_calibration);
    ++curvesBuilt;
    return;
  }
  // The live path reuses keys 0 and 1 as its two end images, so missing keys are made first. Mask
  // mode has no third key.
  if (!p_calibration) {
    for (int i = 0; i < (maskMode ? 2 : 3); ++i) {
      if (k.keys[i].texture) continue;
      float value[4];
      k.keyValue(i, maskMode, value);
      k.keys[i].texture = renderKey(p_channel, value, false);
      k.keys[i].value = value[0];
      k.keys[i].alpha = value[3];
    }
  }
  SmartReference<TextureResource> T[6];
  for (int i = 0; i < 6; ++i) {
    float value[4];
    k.subKeyValue(i, maskMode, value);
    if (p_calibration) {
      // Indexed by level, so a search step that moves 102 to 104 renders one new image and finds
      // the other five here.
      SmartReference<TextureResource>& cached = k.subKeyCache[k.baseValues[i]];
      if (!cached) cached = renderKey(p_channel, value, true);
      T[i] = cached;
    } else if ((i == 0 || i == 5) && !k.keysBlue[i == 0 ? 0 : 1]) {
      // Packed keys no longer hold all components; the ends are rendered again then.
      T[i] = k.keys[i == 0 ? 0 : 1].texture;
    } else {
      T[i] = renderKey(p_channel, value, false);
    }
  }
  for (const SmartReference<TextureResource>& t : T)
    if (!t) return;
  // Size and sRGB flag come from T[1], which is always a whole render, while T[0] and T[5] may be
  // key textures.
  cpr::TextureDesc desc = T[1]->texture().getDesc();
  desc.renderTarget = 1;
  desc.mipLevels = 1;
  desc.allowMipGeneration = 0;
  if (k.fourChannelCurves) {
    desc.format = cpr::BGRA8;
  } else {
    // Three-curve mode stores one 16-bit component per curve, read as plain numbers and hence
    // without sRGB conversion.
    desc.format = cpr::R16;
    desc.sRGB = 0;
  }
  if (p_calibration) desc.width = desc.height = 256;
  for (SmartReference<TextureResource>& curve : r_curves) {
    // Textures that still fit are drawn over, so the many steps of a search do not allocate new
    // ones each time.
    const cpr::TextureDesc* have = curve ? &curve->texture().getDesc() : nullptr;
    if (!have || have->width != desc.width || have->height != desc.height || have->sRGB != desc.sRGB ||
        have->format != desc.format)
      curve = makeTexture(desc);
    if (!curve) return;
  }
  ScopedOutput output({&r_curves[0]->texture(), &r_curves[1]->texture(), &r_curves[2]->texture()});
  if (!output.ok()) return;
  cpr::Render::clear(0xFF3FF, 0, 0, 0, 0, 1.0f, 0);
  ShaderResource* shader = multiplierShaders[k.fourChannelCurves ? 1 : 0].get();
  if (!renderer.useShader(shader)) return;
  for (int i = 0; i < 6; ++i) {
    // Image i and entry i of uValues belong together: the shader has to know at which level each
    // image was rendered.
    const std::string name = "tTex" + std::to_string(i);
    cpr::Render::setTexture(name.c_str(), &T[i]->texture());
  }
  float values[6];
  // Levels become fractions of 255, so 51 is passed as 0.2.
  for (int i = 0; i < 6; ++i) values[i] = float(k.baseValues[i]) / 255.0f;
  cpr::Render::setFloatArray("uValues", values, 6);
  drawTriangle();
  cpr::Render::setShader(nullptr);
  ++curvesBuilt;
}

// Draws one source into two textures in a single pass, the first with one or two components and
// the second with one. On failure neither the source nor the outputs are touched, and callers
// recognise success by an output being set.
void QuantumCompositor::splitTexture(SmartReference<TextureResource>& r_source, SmartReference<TextureResource>& r_outRG,
                                     SmartReference<TextureResource>& r_outB, bool p_single, bool p_sixteenBit) {
  if (!r_source) return;
  const cpr::TextureDesc source = r_source->texture().getDesc();
  uint8_t e = 0;
  // 16-bit outputs need both a 16-bit source and the request for them; any other accepted source
  // gives 8 bits.
  if ((source.format == 1 || source.format == 16) && p_sixteenBit) e = cpr::R16;
  else if (source.format == 0 || source.format == 15 || source.format == 1 || source.format == 16) e = cpr::R8;
  else {
    logError("Invalid pixel format for QC texture split.");
    return;
  }
  cpr::TextureDesc first = source;
  // Adding 2 to the one-component format gives its two-component partner, which relies on the
  // order of the format enumeration.
  first.format = p_single ? e : uint8_t(e + 2);
  first.renderTarget = 1;
  first.mipLevels = 1;
  first.allowMipGeneration = 0;
  first.sRGB = 0;
  cpr::TextureDesc second = first;
  second.format = e;
  SmartReference<TextureResource> rg = makeTexture(first), b = makeTexture(second);
  if (!rg || !b || !splitShader) return;
  {
    ScopedOutput output({&rg->texture(), &b->texture()});
    if (!output.ok() || !renderer.useShader(splitShader.get())) return;
    cpr::Render::setTexture("tInput", &r_source->texture());
    drawTriangle();
    cpr::Render::setShader(nullptr);
  }
  // The source is let go before the outputs are assigned, and only once both new textures are
  // complete.
  r_source = nullptr;
  r_outRG = rg;
  r_outB = b;
}

// Shrinks finished keys to the components the pass reads. It can be called repeatedly, since
// textures already packed are recognised and passed over. Curves must be built before this, as
// they need whole keys.
void QuantumCompositor::packKeys(KeySet& r_keys) {
  if (r_keys.channel < 0 || r_keys.channel >= 24) return;
  const ChannelFormat format = keyChannelFormat(r_keys.channel);
  const bool sixteen = format.bitsPerChannel == 16;
  if (format.channelCount < 3) {
    // With fewer than three components only the first curve is read. White takes the other two
    // places, which frees their textures and still leaves all three set for the test in
    // generateKeys().
    r_keys.curves[1] = whiteTexture();
    r_keys.curves[2] = whiteTexture();
    for (Key& key : r_keys.keys) {
      if (!key.texture) continue;
      const uint8_t pixel = key.texture->texture().getDesc().format;
      // A key already reduced to one component has neither of these formats, so it is not split
      // twice.
      if (pixel != cpr::RG8 && pixel != cpr::RG16) continue;
      SmartReference<TextureResource> source = key.texture, single, dropped;
      splitTexture(source, single, dropped, true, sixteen);
      if (single) key.texture = single;
    }
    return;
  }
  // Whole keys, as calibration and sRGB storage use them, stay as they are.
  if (!r_keys.splitBlue) return;
  for (int i = 0; i < 3; ++i) {
    // A blue part that is already there marks the key as packed.
    if (!r_keys.keys[i].texture || r_keys.keysBlue[i]) continue;
    SmartReference<TextureResource> source = r_keys.keys[i].texture, rg, b;
    splitTexture(source, rg, b, false, sixteen);
    if (rg) {
      r_keys.keys[i].texture = rg;
      r_keys.keysBlue[i] = b;
    }
  }
  // The curves of the Normal channel are full images like the keys, so they are split the same
  // way.
  if (r_keys.channel == 1 && !maskMode) {
    for (int i = 0; i < 3; ++i) {
      if (!r_keys.curves[i] || r_keys.curvesBlue[i]) continue;
      SmartReference<TextureResource> source = r_keys.curves[i], rg, b;
      splitTexture(source, rg, b, false, sixteen);
      if (rg) {
        r_keys.curves[i] = rg;
        r_keys.curvesBlue[i] = b;
      }
    }
  }
}

// Fills in whatever the key set lacks and keeps the rest, so dropping a texture is enough to have
// it made again. The result tells whether anything was made, not whether the set is complete;
// isReady() answers that.
bool QuantumCompositor::generateKeys(KeySet& r_keys, bool p_calibration) {
  if (r_keys.channel < 0 || r_keys.channel >= 24 || !quantumLayer() || !project || project != currentProject())
    return false;
  const int c = r_keys.channel;
  // The Normal channel needs its curves in mode 0 as well.
  const bool curvesNeeded = r_keys.mode != 0 || c == 1;
  bool made = false;
  // Keys of sRGB storage stay whole (hardware sRGB as asked, emulated sRGB so that the neutral key
  // is converted like every other map).
  const ChannelFormat storage = renderer.channelFormat(c);
  if (p_calibration || storage.sRGB || storage.manualSRGB) r_keys.splitBlue = false;
  const int count = maskMode ? 2 : 3;
  for (int i = 0; i < count; ++i) {
    if (r_keys.keys[i].texture) continue;
    float value[4];
    r_keys.keyValue(i, maskMode, value);
    // Key 0 is rendered at the first base value and key 1 at the last, so during calibration they
    // share cache entries with sub keys 0 and 5. Key 2, the absent layer, has no level and is not
    // cached.
    const uint8_t level = r_keys.baseValues[i == 1 ? 5 : 0];
    const bool cacheable = p_calibration && c != 1 && i != 2;
    SmartReference<TextureResource> texture;
    if (cacheable && r_keys.subKeyCache[level]) {
      texture = r_keys.subKeyCache[level];
    } else {
      ProfileScope zone("QuantumCompositor Generate Image");
      texture = renderKey(c, value, p_calibration);
      if (texture) made = true;
    }
    r_keys.keys[i].texture = texture;
    r_keys.keys[i].value = value[0];
    r_keys.keys[i].alpha = value[3];
    if (cacheable) r_keys.subKeyCache[level] = texture;
    // Without curves the keys can be packed as soon as the last one is done. With curves it has to
    // wait, because buildCurves() takes its end images from the whole keys.
    if (i == count - 1 && !curvesNeeded) packKeys(r_keys);
  }
  if (r_keys.curves[0] && c != 1) {
    const uint8_t format = r_keys.curves[0]->texture().getDesc().format;
    // A change of fourChannelCurves makes existing curves the wrong format, so all three are
    // dropped and built again below. Normal is left out because its curves are stack renders whose
    // format does not follow that flag.
    if ((format == 0) != r_keys.fourChannelCurves)
      for (SmartReference<TextureResource>& curve : r_keys.curves) curve = nullptr;
  }
  if (curvesNeeded && (!r_keys.curves[0] || !r_keys.curves[1] || !r_keys.curves[2])) {
    buildCurves(c, r_keys.curves, p_calibration);
    made = true;
  }
  // Packing skips what is packed already.
  if (made && curvesNeeded) packKeys(r_keys);
  // The references show the real stack and do not depend on the base values, so one pair serves
  // the whole search.
  if (p_calibration && !r_keys.noiseReferences[0]) {
    r_keys.noiseReferences[0] = renderNoiseReference(c, 0);
    r_keys.noiseReferences[1] = renderNoiseReference(c, 1);
    return true;
  }
  return made;
}

// Each bit is set on its own, so combinations that the shaders treat alike still get different
// numbers. A three-component channel with split keys in mode 1 gives 0x02; mode 0 makes it 0x22.
uint8_t QuantumCompositor::permutationFlags(const KeySet& p_keys) const {
  uint8_t flags = 0;
  const ChannelFormat format = keyChannelFormat(p_keys.channel < 0 ? 0 : p_keys.channel);
  if (format.channelCount < 3) flags |= kSingleChannel;
  if (p_keys.splitBlue) flags |= kSplitBlue;
  if (maskMode) flags |= kMaskShader;
  if (p_keys.channel == 1) flags |= kNormalChannel;
  if (p_keys.fourChannelCurves) flags |= kFourChannelCurves;
  if (p_keys.mode == 0) flags |= kNoPiecewise;
  return flags;
}

std::string QuantumCompositor::fragmentFile(uint8_t p_flags) {
  // In mask mode the Normal channel uses the common shader, since what is interpolated then is a
  // mask value and not a direction.
  const bool normals = (p_flags & kNormalChannel) && !(p_flags & kMaskShader);
  return std::string(kShaderFolder) + (normals ? "quantumnormals.frag" : "quantumrender.frag");
}

std::vector<std::string> QuantumCompositor::permutationDefines(uint8_t p_flags) {
  std::vector<std::string> defines;
  // Single channel wins over split blue: flags 0x03 yield SINGLE_CHANNEL alone, as there is no
  // blue part to read.
  if (p_flags & kSingleChannel) defines.push_back("SINGLE_CHANNEL");
  else if (p_flags & kSplitBlue) defines.push_back("QC_SPLIT_BLUE");
  if (p_flags & kMaskShader) defines.push_back("MASK_SHADER");
  if (p_flags & kNormalChannel) defines.push_back("NORMAL_CHANNEL");
  if (p_flags & kFourChannelCurves) defines.push_back("QC_FOUR_CHANNEL_CURVES");
  if (p_flags & kNoPiecewise) defines.push_back("QC_NO_PIECEWISE");
  return defines;
}

// Compiles a permutation on first use and keeps it under its flags. A failed load is not stored,
// so the next draw asks again.
SmartReference<ShaderResource> QuantumCompositor::renderShader(const KeySet& p_keys) {
  const uint8_t flags = permutationFlags(p_keys);
  auto found = renderShaders.find(flags);
  if (found != renderShaders.end() && found->second) return found->second;
  ShaderDefines defines;
  for (const std::string& name : permutationDefines(flags)) defines.addDefine(ShaderDefine{name, "", ""});
  SmartReference<ShaderResource> shader =
      getShaderResource(std::string(kShaderFolder) + "simple.vert", fragmentFile(flags), defines);
  if (shader) renderShaders[flags] = shader;
  return shader;
}

// Loads only what is still null, so it can be called repeatedly and picks up shaders that failed
// before. The curve generator exists twice, and buildCurves() selects the version by
// fourChannelCurves.
void QuantumCompositor::loadShaders() {
  const std::string vertex = std::string(kShaderFolder) + "simple.vert";
  if (!splitShader) splitShader = getShaderResource(vertex, std::string(kShaderFolder) + "roger.frag");
  if (!mergeShader) mergeShader = getShaderResource(vertex, std::string(kShaderFolder) + "deroger.frag");
  const std::string generator = std::string(kShaderFolder) + "quantummultipliergenerator.frag";
  if (!multiplierShaders[0]) multiplierShaders[0] = getShaderResource(vertex, generator);
  if (!multiplierShaders[1]) {
    ShaderDefines defines;
    defines.addDefine(ShaderDefine{"QC_FOUR_CHANNEL_CURVES", "", ""});
    multiplierShaders[1] = getShaderResource(vertex, generator, defines);
  }
}

// Draws into the output the caller has made current. It returns false, with nothing drawn, when
// the shader is not available. With p_useValue the constant r_value takes the place of the
// interpolator texture.
bool QuantumCompositor::drawQuantum(const KeySet& p_keys, const cpr::Texture* p_interpolator, float p_opacity,
                                    float r_value[4], bool p_useValue) {
  SmartReference<ShaderResource> shader = renderShader(p_keys);
  if (!shader || !renderer.useShader(shader.get())) return false;
  SmartReference<TextureResource> white = whiteTexture();
  const cpr::Texture* whiteTex = white ? &white->texture() : nullptr;
  const ChannelFormat format = keyChannelFormat(p_keys.channel);
  const bool three = format.channelCount >= 3;
  const bool normal = p_keys.channel == 1;
  // Linear interpolation (mode 0) also runs between the levels keys 0 and 1 were made at: with
  // the default base values these are 0 and 1.
  float values[6];
  for (int i = 0; i < 6; ++i) values[i] = float(p_keys.baseValues[i]) / 255.0f;
  cpr::Render::setFloatArray("uValues", values, 6);
  auto tex = [](const SmartReference<TextureResource>& p_texture) -> const cpr::Texture* {
    return p_texture ? &p_texture->texture() : nullptr;
  };
  const cpr::Texture* black = tex(p_keys.keys[0].texture);
  // Samplers without a texture of their own get white, or the black key if white failed to load,
  // so that no binding from an earlier draw is read.
  auto orDefault = [&](const cpr::Texture* p_texture) { return p_texture ? p_texture : whiteTex ? whiteTex : black; };
  cpr::Render::setTexture("tInterpolator", orDefault(p_interpolator));
  cpr::Render::setTexture("tBlack", black);
  cpr::Render::setTexture("tWhite", tex(p_keys.keys[1].texture));
  cpr::Render::setTexture("tMask", orDefault(nullptr));
  cpr::Render::setTexture("tZero", orDefault(maskMode ? nullptr : tex(p_keys.keys[2].texture)));
  // splitBlue can be set on a channel of fewer than three components, which has no blue textures,
  // so both conditions are needed.
  const bool split = p_keys.splitBlue && three;
  cpr::Render::setTexture("tBlackB", orDefault(split ? tex(p_keys.keysBlue[0]) : nullptr));
  cpr::Render::setTexture("tWhiteB", orDefault(split ? tex(p_keys.keysBlue[1]) : nullptr));
  cpr::Render::setTexture("tZeroB", orDefault(split && !maskMode ? tex(p_keys.keysBlue[2]) : nullptr));
  cpr::Render::setFloat("uNormalization", normal ? 1.0f : 0.0f);
  // Mode 0 binds no curves, except for Normal, whose shader reads them in either mode.
  const bool curves = p_keys.mode != 0 || normal;
  cpr::Render::setTexture("tCurveR", orDefault(curves ? tex(p_keys.curves[0]) : nullptr));
  cpr::Render::setTexture("tCurveG", orDefault(curves && three ? tex(p_keys.curves[1]) : nullptr));
  cpr::Render::setTexture("tCurveB", orDefault(curves && three ? tex(p_keys.curves[2]) : nullptr));
  const bool splitCurves = normal && !maskMode && p_keys.splitBlue;
  cpr::Render::setTexture("tCurveRB", orDefault(splitCurves ? tex(p_keys.curvesBlue[0]) : nullptr));
  cpr::Render::setTexture("tCurveGB", orDefault(splitCurves ? tex(p_keys.curvesBlue[1]) : nullptr));
  cpr::Render::setTexture("tCurveBB", orDefault(splitCurves ? tex(p_keys.curvesBlue[2]) : nullptr));
  if (normal && !maskMode) {
    cpr::Render::setFloat("uExtrapolation", 1.0f);
    cpr::Render::setFloat("uModifiedExtrapolation", 0.0f);
  } else if (!maskMode && !three) {
    // Writes to the caller's array: with fewer than three components only the first one carries
    // the value, and the rest are set to fixed numbers.
    r_value[1] = 1.0f;
    r_value[2] = 0.0f;
    r_value[3] = 0.0f;
  }
  // The interpolator keeps its coverage in the second component of two-component storage
  // (renderInterpolator); a value given in place of it has none there.
  cpr::Render::setFloat("uInterpolatorHasAlpha", p_interpolator && interpolatorCoverageMixed(p_keys.channel) ? 1.0f : 0.0f);
  // A layer in Replace is laid down as it is: its opacity and coverage reach the alpha, not the
  // colour (the layer's mask is not applied in Replace, so mask mode blends as before).
  const Layer* edited = quantumLayer();
  const bool replaces = !maskMode && edited && p_keys.channel >= 0 && p_keys.channel < 24 &&
                        edited->blendMode[p_keys.channel] == 4;
  cpr::Render::setFloat("uReplace", replaces ? 1.0f : 0.0f);
  const bool adds = !maskMode && edited && p_keys.channel >= 0 && p_keys.channel < 24 &&
                    edited->blendMode[p_keys.channel] == 2;
  cpr::Render::setFloat("uAdd", adds ? 1.0f : 0.0f);
  const int editedMode = !maskMode && edited && p_keys.channel >= 0 && p_keys.channel < 24 ? edited->blendMode[p_keys.channel] : 0;
  // Modes 10 and 11 select warp 1 and 2, and every other mode, as well as mask mode, passes 0.
  cpr::Render::setFloat("uCurveWarp", editedMode == 10 ? 1.0f : editedMode == 11 ? 2.0f : 0.0f);
  {
    ProfileScope zone("Quantum Render");
    cpr::Render::setFloat("uUseValue", p_useValue ? 1.0f : 0.0f);
    cpr::Render::setFloat("uOpacity", p_opacity);
    cpr::Render::setFloat("uWatermark", quantumTuning().watermark);
    cpr::Render::setVec3Array("uValue", r_value, 1);
    drawTriangle();
  }
  cpr::Render::setShader(nullptr);
  return true;
}

// Shows the stack as the keys predict it for one constant layer value, with p_value[3] as the
// opacity. The key set is passed by value, but its copy shares the textures, so this stays cheap.
SmartReference<TextureResource> QuantumCompositor::renderConstantQuantum(KeySet p_keys, const float p_value[4]) {
  if (p_keys.channel <= 0 || !p_keys.isReady(*this) || !project) return nullptr;
  // isReady() has to pass before key 0 is dereferenced here for its size.
  cpr::TextureDesc desc = p_keys.keys[0].texture->texture().getDesc();
  const ChannelFormat format = renderer.channelFormat(p_keys.channel);
  // Key 0 may be packed to fewer components, so the target takes the channel's full format and
  // only the size of the key.
  desc.format = uint8_t(format.toTextureFormat());
  desc.sRGB = format.sRGB ? 1 : 0;
  desc.renderTarget = 1;
  SmartReference<TextureResource> texture = makeTexture(desc);
  if (!texture) return nullptr;
  ScopedOutput output({&texture->texture()});
  if (!output.ok()) return nullptr;
  // drawQuantum() may change the value it is given, so it gets a copy.
  float value[4] = {p_value[0], p_value[1], p_value[2], p_value[3]};
  const cpr::Texture* white = whiteTexture() ? &whiteTexture()->texture() : nullptr;
  if (!drawQuantum(p_keys, white, p_value[3], value, true)) return nullptr;
  return texture;
}

// Draws the quantum pass with noise as the interpolator, as the counterpart of
// renderNoiseReference(). The texture returned is the shared calibration target, which the next
// call draws over, so it has to be read before then.
SmartReference<TextureResource> QuantumCompositor::renderNoiseQuantum(int p_channel) {
  if (p_channel < 0 || p_channel >= 24 || !project) return nullptr;
  KeySet& k = calibrationKeySet(p_channel);
  if (!k.isReady(*this)) return nullptr;
  const ChannelFormat format = keyChannelFormat(p_channel);
  TextureResource* noise = noiseTexture(format.channelCount < 3 || maskMode ? 3 : format.sRGB ? 2 : 1);
  const uint8_t pixel = uint8_t(format.toTextureFormat());
  const cpr::TextureDesc* have = calibrationTarget ? &calibrationTarget->texture().getDesc() : nullptr;
  // The target is made again only when the storage changes between channels; its size is always
  // 256 x 256.
  if (!have || have->format != pixel || have->sRGB != (format.sRGB ? 1 : 0)) {
    cpr::TextureDesc desc;
    desc.width = desc.height = 256;
    desc.format = pixel;
    desc.sRGB = format.sRGB ? 1 : 0;
    desc.renderTarget = 1;
    calibrationTarget = makeTexture(desc);
  }
  if (!calibrationTarget || !noise) return nullptr;
  QuantumTuningValues& tuning = quantumTuning();
  // The watermark would count as an error in the comparison, so it is set to zero for this draw
  // and restored whether or not the draw succeeds.
  const float saved = tuning.watermark;
  tuning.watermark = 0.0f;
  bool drawn = false;
  {
    ScopedOutput output({&calibrationTarget->texture()});
    float value[4] = {0, 0, 0, 0};
    // Opacity 1 matches the noise reference, for which LayerOverride forces the layer fully
    // opaque.
    drawn = output.ok() && drawQuantum(k, &noise->texture(), 1.0f, value, false);
  }
  tuning.watermark = saved;
  return drawn ? calibrationTarget : nullptr;
}

}  // namespace orvo
