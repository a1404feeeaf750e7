// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/layerpaintcomposite.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/log.h"
#include "cpr/blendstate.h"
#include "cpr/pixelformat.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/projectmemoryreport.h"
#include "layers/layerrenderpass.h"
#include "material/materialchannel.h"
#include "material/materialsurface.h"
#include "material/materialsurfacefill.h"
#include "paint/effectpaint.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {
namespace LayerPaintComposite {

namespace {

// Holds the state the whole composite works from. setEffect picks the effect and marks it changed,
// update builds or drops the per-channel caches, and composite redraws each channel's output from
// its snapshot. The three maps are keyed by channel index, 0 to 23, and composite draws a channel
// only when it has both a snapshot and an output. The material fill is cached apart from them and
// survives clear, so it is redrawn only when its key changes.
struct CompositeShared {
  bool initialized = false;
  SmartReference<TextureResource> white;
  cpr::Texture blank;
  cpr::BlendState blend;
  cpr::RasterState raster, rasterScissor;
  SmartReference<ShaderResource> shader;
  EffectPaint* effect = nullptr;
  // Set by setEffect and cleared by update once it has done the forced refresh; it stays pending
  // while keepAlive is off.
  bool effectChanged = false;
  // Tells that refresh ran to its end. A channel whose texture or snapshot could not be created
  // may still have no entry, so users of the maps look each channel up.
  bool cachesValid = false;
  bool keepAlive = false;
  bool boxedDraw = false;  // the draw keeps to the scissor set by the request
  // Holds a reference to the texture each output draws into, since the output is built from a
  // plain pointer to it. refreshBox also compares against it to notice a replaced channel texture.
  std::map<int32_t, SmartReference<TextureResource>> sources;
  std::map<int32_t, std::unique_ptr<cpr::Texture>> snapshots;
  std::map<int32_t, std::unique_ptr<cpr::Output>> outputs;
  // The material's channel filled over the target (four floats per texel), redrawn when the
  // material, the channel or the size changes.
  cpr::Texture fill;
  cpr::Output fillOutput;
  // Describes the content of fill and counts only while fill is valid.
  uint64_t fillKey = 0;
  // The dither seeds of material composites.
  uint32_t ditherState = 0;
};

// Built on first use and kept for the process; the GPU resources inside are released by shutdown,
// not by leaving a scope.
CompositeShared& shared() {
  static CompositeShared s_shared;
  return s_shared;
}

// A range test, so it depends on the order of the format enum. The range runs up to a two-channel
// format, which is why drawComposite passes uTwoChannel as a separate flag.
bool singleChannelFormat(uint8_t p_format) {
  return p_format >= cpr::R8 && p_format <= cpr::RG_FLOAT32;
}

}  // namespace

bool init() {
  CompositeShared& s = shared();
  if (s.initialized) return true;
  // Returns without setting the flag, so a call made before the renderer is up can simply be
  // repeated later.
  if (!cpr::Render::isInitialized()) return false;
  s.white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  // A 16 x 16 texture of zeros (1024 bytes) takes the place of missing existing content. With
  // existing.a = 0 the colour formula gives out.a = colour.a x a, the stroke alone.
  cpr::TextureDesc desc;
  desc.width = desc.height = 16;
  desc.format = cpr::BGRA8;
  const std::vector<uint8_t> zero(16 * 16 * 4, 0);
  s.blank.createWithData(desc, zero.data());
  s.blend.create(cpr::BlendStateDesc());
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  s.raster.create(raster);
  // The same description is used again: the two raster states differ only in the scissor test.
  raster.scissorTest = 1;
  s.rasterScissor.create(raster);
  {
    // Painting composites nothing in a first frame: compiled when first used, or after the first
    // present.
    DeferredShaderCompiles deferred;
    s.shader =
        getShaderResource("data/shader/paint/layerpaintcomposite.vert", "data/shader/paint/layerpaintcomposite.frag");
  }
  // Set even when a resource did not load; drawComposite tests the shader itself before it draws.
  s.initialized = true;
  return true;
}

void shutdown() {
  CompositeShared& s = shared();
  // Drops the channel outputs and snapshots before the shared resources go.
  clear();
  s.white.reset();
  s.blank.destroy();
  s.blend.destroy();
  s.raster.destroy();
  s.rasterScissor.destroy();
  // The output was created from fill, so it goes first.
  s.fillOutput.destroy();
  s.fill.destroy();
  s.fillKey = 0;
  s.shader.reset();
  s.effect = nullptr;
  // Lets a later init build everything again.
  s.initialized = false;
}

EffectPaint* currentEffect() { return shared().effect; }

void setEffect(Effect* p_effect) {
  init();
  CompositeShared& s = shared();
  // The tag check makes the static_cast valid. An effect of another type counts as none, so
  // selecting it ends the current painting.
  EffectPaint* paint = p_effect && p_effect->typeTag() == effectTag("PINT") ? static_cast<EffectPaint*>(p_effect) : nullptr;
  // Selecting the current effect again changes nothing: painting is not restarted and no new
  // snapshot is forced.
  if (paint == s.effect) return;
  // The old effect ends before the new one begins. The snapshots are not retaken here but in the
  // next update with keepAlive on.
  if (s.effect) s.effect->endPainting();
  if (paint) paint->beginPainting();
  s.effect = paint;
  s.effectChanged = true;
  if (!paint) clear();
}

// Only records the wish; the caches are built or dropped by the next update.
void setKeepAlive(bool p_on) { shared().keepAlive = p_on; }

void update() {
  CompositeShared& s = shared();
  // With keepAlive off the old effect's caches are dropped and the flag stays set, so turning
  // keepAlive on later still leads to a forced refresh for the new effect.
  if (s.effectChanged) {
    if (!s.keepAlive) {
      if (s.cachesValid) clear();
      return;
    }
    refresh(true);
    s.effectChanged = false;
  }
  if (s.keepAlive) {
    // An unforced refresh is enough here: after clear there are no snapshots, and refresh copies
    // the content of each one it creates. Without a target cachesValid stays false and the next
    // update tries again.
    if (!s.cachesValid) refresh(false);
  } else if (s.cachesValid) {
    clear();
  }
}

// Needs an effect whose layer belongs to a project and which is not hidden. The other functions
// test this before they follow effect->owner.
bool hasTarget() {
  const EffectPaint* effect = shared().effect;
  if (!effect || !effect->owner) return false;
  if (!effect->owner->getProject()) return false;
  return !isEffectHidden(effect);
}

uint32_t activeChannels() {
  // Without a target all 24 channel bits are returned, so a caller that goes on to use the effect
  // has to ask hasTarget itself.
  if (!hasTarget()) return 0xFFFFFFu;
  const EffectPaint* effect = shared().effect;
  const Layer* layer = effect->owner;
  const Layer* parent = layer->parent;
  // A mask, or a layer inside a mask stack, has only channel 0, whatever the tool or project masks
  // say.
  if (layer->isMask() || (parent && parent->isInMaskStack())) return 1u;
  // A channel must be on in both the tool and the project: a tool mask of 0x7 with a project mask
  // of 0xD gives 0x5, channels 0 and 2.
  return effect->tools.activeTool().channelMask & layer->getProject()->channelMask & 0xFFFFFFu;
}

// Releases this module's hold on the channels; the effect keeps its own textures. With cachesValid
// false the next update rebuilds the caches if keepAlive is on.
void clear() {
  CompositeShared& s = shared();
  s.cachesValid = false;
  s.sources.clear();
  s.snapshots.clear();
  for (auto& entry : s.outputs) entry.second->destroy();
  s.outputs.clear();
}

// Brings snapshots and outputs in line with the active channels. Unforced, it leaves a matching
// snapshot alone, which is what lets composite call it on every draw and still start from the
// content before the stroke.
void refresh(bool p_force) {
  CompositeShared& s = shared();
  if (!hasTarget() || !init()) {
    clear();
    return;
  }
  EffectPaint* effect = s.effect;
  const uint32_t mask = activeChannels();
  // Channels switched off since the last refresh lose their snapshot and output, so a channel
  // switched on again starts from its current content.
  for (auto it = s.snapshots.begin(); it != s.snapshots.end();)
    it = (mask & (1u << it->first)) ? std::next(it) : s.snapshots.erase(it);
  for (auto it = s.outputs.begin(); it != s.outputs.end();) {
    if (mask & (1u << it->first)) {
      ++it;
    } else {
      it->second->destroy();
      it = s.outputs.erase(it);
    }
  }
  const bool maskPainting = isMaskEffect(effect);
  LayerProject* project = effect->owner->getProject();
  cpr::RenderStateScope scope(true);
  for (int32_t c = 0; c < 24; ++c) {
    // Channel 0 is handled only when painting a mask, and the others only when not. With mask 0x5,
    // ordinary painting skips channel 0 (false != true) and takes channel 2 (false != false).
    if (!(mask & (1u << c)) || maskPainting != (c == 0)) continue;
    SmartReference<TextureResource> source = effect->getChannelTexture(c);
    // A channel not painted before has no texture yet. It is created in the size and format the
    // project gives the channel, then fetched again, as creation may have failed.
    if (!source) {
      const BufferPool::Description d = project->channelBufferDesc(c, 2);
      cpr::TextureDesc desc = d.format.makeTextureDesc(uint32_t(d.width), uint32_t(d.height), false, cpr::SamplerDesc());
      desc.sRGB = 0;  // encoded bytes through a plain view, as the paint effect keeps its channels
      effect->createChannelTexture(c, desc);
      source = effect->getChannelTexture(c);
      if (!source) continue;
    }
    // The previous source stays alive until the output no longer draws into it.
    const SmartReference<TextureResource> previous = s.sources[c];
    s.sources[c] = source;
    const cpr::TextureDesc& desc = source->desc();
    std::unique_ptr<cpr::Texture>& snapshot = s.snapshots[c];
    bool changed = p_force;
    // A snapshot must match its source in size, format and sRGB setting for the copy to be exact.
    // A new one has no content, so it is filled below even when the refresh is not forced.
    if (!snapshot || !snapshot->valid() || snapshot->getDesc().width != desc.width ||
        snapshot->getDesc().height != desc.height || snapshot->getDesc().format != desc.format ||
        snapshot->getDesc().sRGB != desc.sRGB) {
      snapshot.reset(new cpr::Texture());
      cpr::TextureDesc snapDesc = desc;
      snapDesc.renderTarget = 1;
      if (!snapshot->create(snapDesc, nullptr, 0)) {
        // Without a snapshot entry composite passes over this channel.
        s.snapshots.erase(c);
        continue;
      }
      changed = true;
    }
    std::unique_ptr<cpr::Output>& output = s.outputs[c];
    if (!output) output.reset(new cpr::Output());
    // The output is rebuilt when the effect has swapped the channel texture or its size has
    // changed; otherwise it would go on drawing into the old one.
    if (output->getDesc().render[0].texture != &source->texture() || !output->valid() ||
        output->getWidth() != desc.width || output->getHeight() != desc.height) {
      output->destroy();
      output->createFromTexture(&source->texture(), nullptr);
    }
    // Copying at any other time would take the stroke in progress into the base, and the next
    // composite would lay it on twice.
    if (changed) snapshot->copyFrom(source->texture());
  }
  s.cachesValid = true;
}

void refreshBox(const float p_box[4]) {
  CompositeShared& s = shared();
  // refresh(true) also covers the case without a target, where it clears the caches.
  if (!s.cachesValid || !hasTarget() || !init()) {
    refresh(true);
    return;
  }
  EffectPaint* effect = s.effect;
  const uint32_t mask = activeChannels();
  const bool maskPainting = isMaskEffect(effect);
  // Every channel refresh would keep must have its snapshot and output already.
  for (int32_t c = 0; c < 24; ++c) {
    if (!(mask & (1u << c)) || maskPainting != (c == 0)) continue;
    const SmartReference<TextureResource> source = effect->getChannelTexture(c);
    auto snapshot = s.snapshots.find(c);
    auto output = s.outputs.find(c);
    auto known = s.sources.find(c);
    // All channels are checked before the first copy, so a mismatch in a later channel leads to
    // one full refresh and not to a partly updated set.
    if (!source || known == s.sources.end() || known->second.get() != source.get() || snapshot == s.snapshots.end() ||
        !snapshot->second || !snapshot->second->valid() || output == s.outputs.end() || !output->second->valid() ||
        output->second->getDesc().render[0].texture != &source->texture()) {
      refresh(true);
      return;
    }
    const cpr::TextureDesc& have = snapshot->second->getDesc();
    const cpr::TextureDesc& want = source->desc();
    if (have.width != want.width || have.height != want.height || have.format != want.format || have.sRGB != want.sRGB) {
      refresh(true);
      return;
    }
  }
  cpr::RenderStateScope scope(true);
  for (int32_t c = 0; c < 24; ++c) {
    if (!(mask & (1u << c)) || maskPainting != (c == 0)) continue;
    cpr::Output* output = s.outputs[c].get();
    cpr::Texture* snapshot = s.snapshots[c].get();
    const int32_t w = int32_t(output->getWidth()), h = int32_t(output->getHeight());
    // The scissor counts rows from the bottom, the copy from the top of the target.
    const cpr::Rect drawn = scissorForUVBox(p_box, w, h);
    // The box lies outside the target, so nothing was drawn there.
    if (drawn.width <= 0 || drawn.height <= 0) continue;
    // For h = 1024, a scissor at y = 100 of height 50 becomes copy row 1024 - 100 - 50 = 874.
    const cpr::Rect rows = {drawn.x, h - drawn.y - drawn.height, drawn.width, drawn.height};
    // The copy reads from the current output, so the channel has to be bound first. It lands at
    // the same place in the snapshot; if it fails, the whole texture is copied instead.
    cpr::Render::setOutput(output);
    if (!cpr::Render::copyOutputToTexture(snapshot, rows, rows.x, rows.y, 0)) snapshot->copyFrom(s.sources[c]->texture());
  }
}

namespace {

// One full-target draw into the current output: colour x tint over the existing content by the
// stroke's coverage a (straight alpha, as the header gives), or the erase. The tint is sampled at the texel, or with a footprint texture at the texel's footprint
// coordinates (its green and blue) for a material fitted to the brush.
void drawComposite(const cpr::Texture* p_stroke, const cpr::Texture* p_existing, const float p_color[4],
                   bool p_erasing, const cpr::Texture* p_tint, const cpr::Texture* p_footprint) {
  CompositeShared& s = shared();
  cpr::Output* output = cpr::Render::getOutput();
  // Each early return in this function comes before the first push, so the state stacks stay
  // balanced.
  if (!output || !output->getDesc().render[0].texture || !init()) return;
  const cpr::Texture* existing = p_existing ? p_existing : &s.blank;
  const cpr::Texture* white = s.white ? &s.white->texture() : nullptr;
  // No stroke texture means the white one, so the draw covers the whole target.
  const cpr::Texture* stroke = p_stroke ? p_stroke : white;
  const uint8_t format = output->getDesc().render[0].texture->getDesc().format;
  const bool single = singleChannelFormat(format);
  // The shader may still be waiting for its deferred compile; the draw needs it finished.
  if (!s.shader || !s.shader->waitForShader()) return;
  cpr::Render::setShader(&s.shader->shader());
  cpr::Render::pushBlendState(&s.blend);
  // The scissor rectangle set by the caller limits the draw only with the raster state that tests
  // it.
  cpr::Render::pushRasterState(s.boxedDraw ? &s.rasterScissor : &s.raster);
  const cpr::Rect viewport = cpr::Render::getViewport();
  const bool flip = cpr::Render::getPlatformInfo().flipVertical;
  // Scale in the first two values, bias in the last two: 0..1 maps to -1..1, for example 0.25 x 2
  // - 1 = -0.5. On a platform with flipped rows y runs the other way, 0 to 1 and 1 to -1.
  const float scaleBias[4] = {2.0f, flip ? -2.0f : 2.0f, -1.0f, flip ? 1.0f : -1.0f};
  cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
  cpr::Render::setInt("uErasing", p_erasing ? 1 : 0);
  // Keeps the size but moves the origin to 0; the caller's viewport is put back after the draw.
  cpr::Render::setViewport({0, 0, viewport.width, viewport.height});
  cpr::Render::setTexture("tStroke", stroke);
  cpr::Render::setInt("uSingleChannel", single ? 1 : 0);
  // Two-channel content holds value and alpha (a grey channel or a mask with its coverage).
  cpr::Render::setInt("uTwoChannel", cpr::isTwoChannelFormat(format) ? 1 : 0);
  cpr::Render::setTexture("tTexture", p_tint ? p_tint : white);
  cpr::Render::setInt("uFitToBrush", p_footprint ? 1 : 0);
  cpr::Render::setTexture("tFootprint", p_footprint ? p_footprint : white);
  cpr::Render::setVec4Array("uColor", p_color, 1);
  cpr::Render::setTexture("tExisting", existing);
  // Six vertices, two triangles, without a vertex layout: the vertex shader makes the positions
  // itself.
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  cpr::Render::draw(6);
  cpr::Render::setViewport(viewport);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
}

// The material's channel drawn by its fill pass over a target of the given size; none when the
// channel is a flat colour (the colour itself is exact) or the projection needs surface
// positions, which the flat fill cannot give.
const cpr::Texture* materialFill(int32_t p_channel, const MaterialSurface& p_material, uint32_t p_width,
                                 uint32_t p_height, const ChannelFormat& p_format) {
  CompositeShared& s = shared();
  // A null return is not only a failure: it tells compositeMaterial to use the channel's flat
  // colour.
  if (p_channel < 0 || p_channel >= 24 || p_material.channelSource(p_channel) == CHANNEL_SOURCE_COLOR) return nullptr;
  const int32_t mode = p_material.projector.surfaceMode;
  if (mode == 2 || mode == 4 || mode == 16) return nullptr;
  // Width, height and channel go to separate bit ranges: 2048 x 1024 sets bits 51 and 30, and the
  // channel takes the lowest five. The multiplication below spreads them before the mode is mixed
  // in, so mode and channel do not cancel each other.
  uint64_t key = p_material.hash(p_channel) ^ (uint64_t(p_width) << 40) ^ (uint64_t(p_height) << 20) ^ uint64_t(p_channel);
  key = key * 0x100000001b3ull ^ uint64_t(mode);
  if (s.fill.valid() && s.fillKey == key) return &s.fill;
  cpr::TextureDesc desc;
  // At least one texel, since a texture cannot have a zero size.
  desc.width = uint16_t(std::max(1u, p_width));
  desc.height = uint16_t(std::max(1u, p_height));
  desc.format = cpr::RGBA_FLOAT32;
  desc.renderTarget = 1;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_LINEAR;
  desc.sampler.mipFilter = cpr::FILTER_POINT;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  // A change of material at the same size reuses the texture and only redraws it. On a new size
  // the output goes before the texture it draws into.
  if (!s.fill.valid() || s.fill.getDesc().width != desc.width || s.fill.getDesc().height != desc.height) {
    s.fillOutput.destroy();
    s.fill.destroy();
    if (!s.fill.create(desc, nullptr, 0) || !s.fillOutput.createFromTexture(&s.fill, nullptr)) return nullptr;
  }
  LayerRenderPass pass(p_channel, p_format);
  // Every projection mode that gets this far, other than fitting to the brush, is drawn as plain
  // UV.
  pass.projector.mode = mode == PROJECTOR_FIT_TO_BRUSH ? PROJECTOR_FIT_TO_BRUSH : PROJECTOR_UV;
  pass.fitToBrush = mode == PROJECTOR_FIT_TO_BRUSH;
  // Fitted to the brush the material spans its footprint as it spans the texture in UV.
  const Projector& projector = p_material.projector;
  pass.projector.uvScale[0] = projector.UVScale[0];
  pass.projector.uvScale[1] = projector.UVScale[1];
  pass.projector.uvOffset[0] = projector.UVOffset[0];
  pass.projector.uvOffset[1] = projector.UVOffset[1];
  pass.projector.uvRotation = projector.UVRotation;
  FillSwitches switches;
  LayerProject* project = s.effect && s.effect->owner ? s.effect->owner->getProject() : nullptr;
  // Without a project the metal workflow is assumed.
  switches.metalWorkflow = !project || project->mapOptions.reflectionWorkflow == 0;
  // A new dither seed for the pass, from the composite's own generator.
  const uint32_t s1 = s.ditherState * 214013u + 2531011u;
  const uint32_t s2 = s1 * 214013u + 2531011u;
  s.ditherState = s2;
  pushDitherSeed((s1 & 0xFFFF0000u) | (s2 >> 16));
  bool drawn = false;
  {
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(&s.fillOutput);
    cpr::Render::setViewport({0, 0, int32_t(desc.width), int32_t(desc.height)});
    cpr::Render::setScissor({0, 0, int32_t(desc.width), int32_t(desc.height)});
    // The texture may hold an earlier fill, so it is cleared before the new one is drawn.
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
    cpr::Render::pushBlendState(&s.blend);
    cpr::Render::pushRasterState(&s.raster);
    // drawFill is not a const method, hence the cast.
    drawn = const_cast<MaterialSurface&>(p_material).drawFill(pass, switches, nullptr);
    cpr::Render::popRasterState();
    cpr::Render::popBlendState();
    // The fill is sampled by the composite that follows, so it must no longer be bound as the
    // output.
    cpr::Render::setOutput(nullptr);
  }
  popDitherSeed();
  // Tested only after the states and the dither seed are popped, so a failed draw leaves the
  // stacks balanced.
  if (!drawn) return nullptr;
  // Recorded only after a successful draw, so a fill that failed is tried again on the next
  // request.
  s.fillKey = key;
  return &s.fill;
}

}  // namespace

void compositeColor(const cpr::Texture* p_stroke, const cpr::Texture* p_existing, const float p_color[4],
                    bool p_erasing) {
  drawComposite(p_stroke, p_existing, p_color, p_erasing, nullptr, nullptr);
}

void compositeMaterial(int32_t p_channel, const MaterialSurface* p_material, const cpr::Texture* p_stroke,
                       const cpr::Texture* p_existing, const cpr::Texture* p_fitToBrushBuffer) {
  float color[4] = {1, 1, 1, 1};
  cpr::Output* output = cpr::Render::getOutput();
  // Without a material the stroke is painted in white. drawComposite checks the output again and
  // draws nothing if there is none.
  if (!p_material || !output || !output->getDesc().render[0].texture) {
    drawComposite(p_stroke, p_existing, color, false, nullptr, nullptr);
    return;
  }
  // A flat channel paints its colour; a textured one (or a material's) its fill, laid over the
  // texture or, fitted to the brush, over each footprint.
  p_material->getChannelColor(p_channel, color);
  const cpr::TextureDesc& target = output->getDesc().render[0].texture->getDesc();
  // Fitting needs both the material's mode and the footprint texture; with either missing the fill
  // is sampled at the texel.
  const bool fit = p_material->projector.surfaceMode == PROJECTOR_FIT_TO_BRUSH && p_fitToBrushBuffer;
  const ChannelFormat format(target.format, target.sRGB != 0);
  // This may bind and draw into another output. drawComposite then reads the current output anew,
  // so the target has to be bound again by then; materialFill keeps its draw inside a
  // RenderStateScope for this.
  const cpr::Texture* fill = materialFill(p_channel, *p_material, target.width, target.height, format);
  if (fill) {
    // The fill already holds the material's colour, so the tint is multiplied by white and not by
    // the channel colour a second time.
    const float white[4] = {1, 1, 1, 1};
    drawComposite(p_stroke, p_existing, white, false, fill, fit ? p_fitToBrushBuffer : nullptr);
  } else {
    drawComposite(p_stroke, p_existing, color, false, nullptr, nullptr);
  }
}

void composite(const LayerPaintCompositeRequest& p_request) {
  CompositeShared& s = shared();
  if (!hasTarget()) return;
  cpr::Render::beginDebugEvent("LayerPaint Composite");
  // Adds what is missing for newly active channels but keeps the existing snapshots, so this
  // stroke replaces its previous composite.
  refresh(false);
  const uint32_t channels = activeChannels() & p_request.channelMask;
  {
    cpr::RenderStateScope scope(true);
    for (int32_t c = 0; c < 24; ++c) {
      if (!(channels & (1u << c))) continue;
      auto output = s.outputs.find(c);
      auto snapshot = s.snapshots.find(c);
      // This also drops the channels refresh passed over, such as channel 0 outside mask painting
      // or one whose snapshot could not be created.
      if (output == s.outputs.end() || snapshot == s.snapshots.end() || !output->second->valid()) continue;
      cpr::Render::setOutput(output->second.get());
      cpr::Render::setViewport({0, 0, int32_t(output->second->getWidth()), int32_t(output->second->getHeight())});
      const int32_t w = int32_t(output->second->getWidth()), h = int32_t(output->second->getHeight());
      cpr::Render::setScissor(p_request.boxed ? scissorForUVBox(p_request.box, w, h) : cpr::Rect{0, 0, w, h});
      // Read by drawComposite to choose the raster state. It is reset after each channel so that
      // direct draws through render are not held to an old scissor.
      s.boxedDraw = p_request.boxed;
      const float white[4] = {1, 1, 1, 1};
      if (p_request.mode == 2) {
        // The erase formula uses only the stroke's coverage, so the colour passed here has no
        // effect.
        compositeColor(p_request.stroke, snapshot->second.get(), white, true);
      } else if (p_request.mode == 1) {
        compositeMaterial(c, p_request.material, p_request.stroke, snapshot->second.get(), p_request.fitToBrushBuffer);
      } else if (p_request.mode == 3) {
        // Paints white whatever the request's colour is; only the direct mode in render uses that
        // colour.
        compositeColor(p_request.stroke, snapshot->second.get(), white, false);
      }
      // Unbound before the channel is reported as changed, so its texture is free to be read.
      cpr::Render::setOutput(nullptr);
      s.boxedDraw = false;
      s.effect->markChannelChanged(c);
    }
  }
  cpr::Render::endDebugEvent();
}

void render(const LayerPaintCompositeRequest& p_request) {
  // The pointer serves only as a switch: the drawing goes to the effect chosen with setEffect, not
  // to the one named here.
  if (p_request.compositeEffect) {
    composite(p_request);
    return;
  }
  if (!p_request.target) return;
  // A material composite fills one channel: with none named there is nothing to draw (drawing
  // would clear the target under the stroke).
  if (p_request.mode == 1 && !(p_request.channelMask & 0xFFFFFFu)) return;
  cpr::Output output;
  if (!output.createFromTexture(p_request.target, nullptr)) return;
  // Declared after the output and therefore destroyed before it, so the saved state is back before
  // the temporary output goes away.
  cpr::RenderStateScope scope(true);
  cpr::Render::setOutput(&output);
  const int32_t w = p_request.target->getDesc().width, h = p_request.target->getDesc().height;
  cpr::Render::setViewport({0, 0, w, h});
  cpr::Render::setScissor({0, 0, w, h});
  if (p_request.mode == 1) {
    int32_t channel = 0;
    // The lowest channel set in the mask wins: 0x14 has bits 2 and 4, so channel 2 is drawn.
    for (int32_t c = 0; c < 24; ++c)
      if (p_request.channelMask & (1u << c)) {
        channel = c;
        break;
      }
    compositeMaterial(channel, p_request.material, p_request.stroke, p_request.existing, p_request.fitToBrushBuffer);
  } else {
    // Mode 2 erases; any other mode here paints the request's colour.
    compositeColor(p_request.stroke, p_request.existing, p_request.color, p_request.mode == 2);
  }
  cpr::Render::setOutput(nullptr);
}

}  // namespace LayerPaintComposite

cpr::Rect scissorForUVBox(const float p_box[4], int32_t p_width, int32_t p_height) {
  float y0 = p_box[1] * float(p_height), y1 = p_box[3] * float(p_height);
  if (cpr::Render::getPlatformInfo().flipVertical) {
    // Mirroring swaps the two edges, so they are exchanged to keep y0 the smaller. On 1024 rows, v
    // from 0.25 to 0.5 is 256 to 512 and becomes 512 to 768.
    const float a = float(p_height) - y1, b = float(p_height) - y0;
    y0 = a;
    y1 = b;
  }
  // Rounded outwards, then one texel wider on each side: u from 0.25 to 0.5 on 1024 texels gives
  // 255 to 513, a width of 258.
  const int32_t left = int32_t(std::clamp(std::floor(p_box[0] * float(p_width)) - 1.0f, 0.0f, float(p_width)));
  const int32_t right = int32_t(std::clamp(std::ceil(p_box[2] * float(p_width)) + 1.0f, 0.0f, float(p_width)));
  const int32_t top = int32_t(std::clamp(std::floor(y0) - 1.0f, 0.0f, float(p_height)));
  const int32_t bottom = int32_t(std::clamp(std::ceil(y1) + 1.0f, 0.0f, float(p_height)));
  // A box beyond the target has both edges clamped to the same side and gets size 0; the max does
  // the same for a reversed box.
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

namespace LayerPaintComposite {

// Null when the channel has no output. The pointer belongs to the shared map and ends with the
// next refresh that drops the channel, or with clear.
cpr::Output* getOutput(int32_t p_channel) {
  auto it = shared().outputs.find(p_channel);
  return it == shared().outputs.end() ? nullptr : it->second.get();
}

// As with getOutput the caller only borrows the pointer; refresh may also replace the snapshot
// when the channel's size or format changes.
const cpr::Texture* getSnapshot(int32_t p_channel) {
  auto it = shared().snapshots.find(p_channel);
  return it == shared().snapshots.end() ? nullptr : it->second.get();
}

void reportMemory(ProjectMemoryReport& r_report) {
  // The outputs are left out because they draw into the effect's own channel textures and hold no
  // copy of the content.
  for (const auto& entry : shared().snapshots)
    if (entry.second) r_report.addTexture(entry.second.get(), 6);
}

}  // namespace LayerPaintComposite
}  // namespace orvo
