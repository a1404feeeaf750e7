// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// EffectPaint: construction, rendering, the two GPU forms of the channels and the effect
// interface. Storage and stasis: effectpaint_storage.cpp; tool slots and presets:
// effectpaint_tools.cpp.
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"

#include <cstring>

#include "core/log.h"
#include "core/profiler.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/output.h"
#include "gui/autowindow.h"
#include "layers/compositor.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/formatstage.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/projectchannels.h"
#include "layers/projectmemoryreport.h"
#include "material/materialresource.h"
#include "paint/coveragefromimage.h"
#include "paint/sparsemesh.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"

namespace orvo {

namespace {

// Selects channel 1 in a per-channel mask; the constructor takes this bit out of gradientChannels.
constexpr uint32_t kNormalChannelBit = 1u << 1;
// This and the next value are category numbers that reportMemory hands to the report along with
// each texture.
constexpr int kMemoryPaintTextures = 5;
constexpr int kMemoryBrushTips = 12;

// Guards every index into the per-channel arrays: with 24 channels, 0 to 23 pass, while -1 and 24
// are turned away.
bool validPaintChannel(int p_channel) { return p_channel >= 0 && p_channel < EffectPaint::kChannels; }

// Full coverage with zero keys stands for "changed, not yet analysed". It is the cautious state:
// render draws every tile of the channel and sparsifyChannels leaves it alone until syncImages
// derives the real sectors from the image.
void resetPaintCoverage(PaintSurface& r_surface) {
  r_surface.coverage.makeFull();
  std::memset(r_surface.sectorKeys, 0, sizeof(r_surface.sectorKeys));
}

// Whether two descriptors describe the same content layout.
bool samePaintLayout(const cpr::TextureDesc& p_a, const cpr::TextureDesc& p_b) {
  // Mip count, sampler and render-target flag are not compared, so a texture that differs only in
  // those counts as matching and is kept by the callers.
  return p_a.width == p_b.width && p_a.height == p_b.height && p_a.format == p_b.format && p_a.sRGB == p_b.sRGB;
}

// The chunk-by-chunk redraw leaves textures of fewer than 256 texels alone; such an image goes
// up as one picture instead, its chunks assembled on the CPU (zero where none is stored).
bool uploadImageWhole(const SparseImage& p_image, SmartReference<TextureResource>& r_target) {
  const ImageDesc& stored = p_image.descriptor;
  // The texture descriptor takes 16-bit sides, so a side of 65536 would wrap to 0 in the casts
  // below.
  if (stored.width == 0 || stored.height == 0 || stored.width > 65535 || stored.height > 65535) return false;
  ImageHandle picture = p_image.toImage();
  if (!hasLevels(picture) || picture->width() != stored.width || picture->height() != stored.height ||
      picture->format() != stored.format || picture->levelCount() != 1) {
    // Whatever is not a single level of exactly the stored size and format is replaced by a zeroed
    // picture, because the texture descriptor below is filled from the stored values and has to
    // agree with the picture.
    ImageDesc blank;
    blank.width = stored.width;
    blank.height = stored.height;
    blank.format = stored.format;
    picture = createImage(blank);
    if (!hasLevels(picture)) return false;
    ImageLevel& level = picture->levels()[0];
    std::memset(level.data, 0, level.byteSize);
  }
  cpr::TextureDesc desc;
  desc.width = uint16_t(stored.width);
  desc.height = uint16_t(stored.height);
  desc.format = stored.format;
  desc.sRGB = p_image.sRGB;
  desc.renderTarget = 1;
  SmartReference<TextureResource> made = createTextureResource(desc, picture, TEXTURE_FLAG_SINGLE_LEVEL);
  if (!made) return false;
  // The target is assigned only after the creation has succeeded, so on failure the caller keeps
  // the texture it had.
  r_target = made;
  return true;
}

// A channel's coverage counts sector rows from the texture's last row up (row 15 holds the
// texture's first rows); the compositor's tiles count from the first row down. The same record
// with its rows in the compositor's order.
SparseData_t<16, 16> compositorRowOrder(const SparseData_t<16, 16>& p_coverage) {
  // Full and empty records look the same with their rows reversed, so only a partial one is worth
  // rebuilding.
  if (!p_coverage.isPartial()) return p_coverage;
  SparseData_t<16, 16> flipped = p_coverage;
  // Each row holds 16 sectors. Row 15 of the channel moves to row 0: the sector in column 3 goes
  // from index 16 * 15 + 3 = 243 to index 3.
  for (int r = 0; r < 16; ++r)
    std::memcpy(flipped.sectors + 16 * r, p_coverage.sectors + 16 * (15 - r), 16);
  // The rows were written straight into the map, so the values the record derives from it have to
  // be brought up to date.
  flipped.updateFromMap();
  return flipped;
}

// A texel-for-texel transfer between render targets of one format and size (no colour-space
// round trip through a shader); false when the two do not allow it.
bool copyTexels(TextureResource& r_source, TextureResource& r_target) {
  const cpr::TextureDesc& source = r_source.desc();
  const cpr::TextureDesc& target = r_target.desc();
  if (!source.renderTarget || !target.renderTarget || source.format != target.format ||
      source.width != target.width || source.height != target.height || source.type != cpr::TEXTURE_2D)
    return false;
  // The copy reads from the bound output, which is why the source, and not the target, is bound as
  // a render target here.
  cpr::RenderStateScope scope(false);
  cpr::Output output;
  if (!output.createFromTexture(&r_source.texture(), nullptr)) return false;
  cpr::Render::setOutput(&output);
  const cpr::Rect rect{0, 0, int32_t(source.width), int32_t(source.height)};
  const bool copied = cpr::Render::copyOutputToTexture(&r_target.texture(), rect, 0, 0, 0);
  // The output is a local object, so it is unbound before it goes out of scope, whether or not the
  // copy succeeded.
  cpr::Render::setOutput(nullptr);
  return copied;
}

}  // namespace

EffectPaint::EffectPaint() {
  // The low 24 bits stand for the 24 channels. If channelBits had all of them set, the result
  // would be 0xFFFFFD, which is everything but channel 1.
  gradientChannels = channelBits & ~kNormalChannelBit & 0xFFFFFFu;
  for (uint32_t& state : channelState) state = 1;
  // The slots' channel defaults as a read brings them, so that a fresh effect stores as it reads.
  for (PaintToolSettings& slot : tools.slots) slot.material.refreshDefaults(ALL_CHANNELS_MASK, false);
  resetGradients();
}

EffectPaint::~EffectPaint() = default;

// Brings both gradients of every channel back to their defaults. The alpha gradient is also made
// grey, and its first handle is set to 1 in all four components.
void EffectPaint::resetGradients() {
  for (int c = 0; c < kChannels; ++c) {
    colourGradients.gradients[c].resetToDefault();
    GradientData& alpha = alphaGradients.gradients[c];
    alpha.resetToDefault();
    alpha.makeGrayscale();
    if (GradientHandle* first = alpha.getHandle(0)) {
      for (int k = 0; k < 4; ++k) first->color[k] = 1.0f;
    }
  }
}

bool EffectPaint::isMaskRole() const { return isMaskEffect(); }

// ---- channels

bool EffectPaint::hasContent(int p_channel) const {
  if (!validPaintChannel(p_channel)) return false;
  return bool(contents[p_channel].texture) || contents[p_channel].sparseArray.isValid();
}

// Returns the full texture only: a channel held as tiles gives null here although hasContent is
// true. Callers that need the picture in either form use contentTexture.
SmartReference<TextureResource> EffectPaint::getChannelTexture(int p_channel) const {
  if (!validPaintChannel(p_channel)) return nullptr;
  return contents[p_channel].texture;
}

SmartReference<TextureResource> EffectPaint::contentTexture(int p_channel) {
  if (!validPaintChannel(p_channel)) return nullptr;
  if (contents[p_channel].texture) return contents[p_channel].texture;
  // The rebuilt texture is handed out without being stored in contents, so the channel stays in
  // its tile form. reconstituteChannels is the method that really switches the form.
  if (contents[p_channel].sparseArray.isValid()) return contents[p_channel].sparseArray.reconstitute();
  return nullptr;
}

cpr::TextureDesc EffectPaint::channelDesc(int p_channel) const {
  if (!validPaintChannel(p_channel)) return cpr::TextureDesc();
  if (contents[p_channel].texture) return contents[p_channel].texture->desc();
  if (contents[p_channel].sparseArray.isValid()) return contents[p_channel].sparseArray.contentDesc();
  return cpr::TextureDesc();
}

// Replaces the channel's texture with a cleared one and does not move the revision, so the caller
// has to mark the channel changed once it has filled it. If the creation fails, the texture is
// null and the clear does nothing.
void EffectPaint::createChannelTexture(int p_channel, const cpr::TextureDesc& p_desc) {
  if (!validPaintChannel(p_channel)) return;
  contents[p_channel].texture = createTextureResource(p_desc, nullptr, TEXTURE_FLAG_SINGLE_LEVEL);
  clearChannelTexture(p_channel, false);
}

void EffectPaint::clearChannelTexture(int p_channel, bool p_markChanged) {
  if (!validPaintChannel(p_channel)) return;
  if (TextureResource* texture = contents[p_channel].texture.get()) {
    // Only a render target can be bound and cleared. Any other texture keeps its texels, yet the
    // revision still moves when the caller asked for it.
    if (texture->desc().renderTarget) {
      cpr::RenderStateScope scope(false);
      cpr::Output output;
      if (output.createFromTexture(&texture->texture(), nullptr)) {
        cpr::Render::setOutput(&output);
        cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
        cpr::Render::setOutput(nullptr);
      }
    }
  }
  if (p_markChanged) markChannelChanged(p_channel);
}

// Every content change comes through here. Resetting the coverage together with the revision keeps
// old sectors from being applied to new texels, which would leave freshly painted tiles undrawn or
// drop them when the channel is turned into tiles.
int EffectPaint::bumpRevision(int p_channel) {
  if (validPaintChannel(p_channel)) resetPaintCoverage(surfaces[p_channel]);
  return Effect::bumpRevision(p_channel);
}

// Takes a buffer's picture as the channel's new content, in the size and format the project wants
// for that channel. An existing texture of the same layout is reused, and the change is marked
// only after the texels have arrived.
void EffectPaint::setChannelFromBuffer(int p_channel, BufferPool::Buffer* p_buffer) {
  if (!p_buffer || !validPaintChannel(p_channel)) return;
  LayerProject* project = getProject();
  BufferPool::Description description = project ? project->channelBufferDesc(p_channel, 2) : p_buffer->description;
  // Without a project, or when the project gives no usable size, the buffer's own description
  // decides.
  if (description.width <= 0 || description.height <= 0) description = p_buffer->description;
  if (!p_buffer->hasGpuTexture()) p_buffer->allocate(description.width, description.height);
  if (!p_buffer->texture) return;
  cpr::TextureDesc desc = description.format.makeTextureDesc(uint32_t(description.width), uint32_t(description.height),
                                                             false, description.sampler);
  desc.mipLevels = 1;
  desc.allowMipGeneration = 0;
  // Channel textures hold the channel's bytes as the layer compositor reads them: encoded
  // values through a plain view (the compositor's buffers do their own colour handling).
  desc.sRGB = 0;
  const TextureResource* current = contents[p_channel].texture.get();
  if (!current || !samePaintLayout(current->desc(), desc)) createChannelTexture(p_channel, desc);
  if (!contents[p_channel].texture) return;
  // The tiles are dropped only once a texture exists, so a failed creation leaves a channel held
  // as tiles as it was. From here on the texture is the channel's only GPU form.
  contents[p_channel].sparseArray = SparseTextureArray();
  // The direct copy keeps the bytes exactly and needs equal format and size; in any other case the
  // picture goes through the converting pass.
  if (!copyTexels(*p_buffer->texture, *contents[p_channel].texture))
    LayerPaintSupport::convertTexture(p_buffer->texture.get(), contents[p_channel].texture.get());
  markChannelChanged(p_channel);
}

// Drops all three forms of every channel: texture, tiles and CPU image. The zero width and height
// make the image count as having no size, so a later uploadChannel will not take it for stored
// content.
void EffectPaint::clearAllChannels() {
  for (int c = 0; c < kChannels; ++c) {
    contents[c].texture = nullptr;
    contents[c].sparseArray = SparseTextureArray();
    surfaces[c].image = SparseImage();
    surfaces[c].image.descriptor.width = 0;
    surfaces[c].image.descriptor.height = 0;
    surfaces[c].image.chunks.clear();
    resetPaintCoverage(surfaces[c]);
    surfaces[c].syncedRevision = 0;
    markChannelChanged(c);
  }
  markProjectDirty();
}

// Relies on coverage and keys that match the texture, so syncImages has to run first. A channel
// changed since then still has full coverage and is skipped.
void EffectPaint::sparsifyChannels() {
  for (int c = 0; c < kChannels; ++c) {
    PaintChannelContent& content = contents[c];
    PaintSurface& surface = surfaces[c];
    if (!content.texture || surface.coverage.isFull()) continue;
    const cpr::TextureDesc& desc = content.texture->desc();
    // The 16 x 16 sectors have to be whole texels: a side of 2048 gives tiles of 128, while 1000
    // would give 62.5, so such a channel keeps its full texture.
    if (desc.width % 16 != 0 || desc.height % 16 != 0) continue;
    // The two ways of building read different results of syncImages: this one the sector keys, the
    // other the coverage map. Both therefore have to be kept up to date together.
    if (noSparseTextureBranch()) {
      content.sparseArray.buildFromKeys(&content.texture->texture(), surface.sectorKeys, SparseTextureArray::kKeepFormat);
    } else {
      content.sparseArray = SparseTextureArray(&content.texture->texture(), surface.coverage,
                                               SparseTextureArray::kKeepFormat);
    }
    // A failed build keeps the full texture, so nothing is lost.
    if (content.sparseArray.isValid()) content.texture = nullptr;
  }
}

// Unpacks the tiles of every channel that has them. The revision does not move, because the
// picture is the same; image, coverage and keys stay valid and syncImages has nothing to read
// again.
void EffectPaint::reconstituteChannels() {
  for (PaintChannelContent& content : contents) {
    if (!content.sparseArray.isValid()) continue;
    content.texture = content.sparseArray.reconstitute();
    content.sparseArray = SparseTextureArray();
  }
}

// Pairs with endPainting: the slots' material textures are loaded and all tile arrays become full
// textures, since painting needs a whole texture to draw into.
void EffectPaint::beginPainting() {
  for (PaintToolSettings& slot : tools.slots) {
    slot.material.loadPendingTextures();
    slot.material.finishTextureLoads();
  }
  reconstituteChannels();
}

// The slots' textures are released in any case, but the channels are synced and packed only while
// the effect has an owner.
void EffectPaint::endPainting() {
  for (PaintToolSettings& slot : tools.slots) slot.material.evictTextures();
  if (owner) {
    // The order matters: painting has left the coverage full, and sparsifyChannels skips full
    // channels. Only the sync finds the sectors that are really covered.
    syncImages();
    sparsifyChannels();
  }
}

void EffectPaint::syncImages() {
  for (int c = 0; c < kChannels; ++c) {
    PaintSurface& surface = surfaces[c];
    PaintChannelContent& content = contents[c];
    if (content.texture) {
      // An unmoved revision means that the CPU copy already matches the texture, so the costly
      // read is left out. An image without a size is read in any case.
      if (surface.syncedRevision != revisions[c] || !surface.image.hasSize()) {
        surface.syncedRevision = revisions[c];
        // An image already in chunks of 128 texels is updated in place; one with another chunk
        // size, or without a size, is built anew with kChunkSize.
        if (surface.image.hasSize() && surface.image.chunkSize == kChunkSize)
          surface.image.updateFromTexture(&content.texture->texture());
        else
          surface.image = SparseImage(&content.texture->texture(), int32_t(kChunkSize));
        // Coverage and keys come from the image's chunks, so they are derived only after the image
        // has been refreshed.
        updateCoverageFromImage(surface.image, surface.coverage, surface.sectorKeys);
      }
    } else if (!content.sparseArray.isValid()) {
      // Neither texture nor tiles: the channel is empty, and its CPU copy is emptied to match. A
      // channel held only as tiles reaches neither branch and keeps the image from its last sync.
      surface.image = SparseImage();
      surface.image.descriptor.width = 0;
      surface.image.descriptor.height = 0;
      surface.image.chunks.clear();
      updateCoverageFromImage(surface.image, surface.coverage, surface.sectorKeys);
      surface.syncedRevision = 0;
    }
  }
}

// The opposite direction of syncImages: fills the channel's texture from the CPU image. A texture
// whose image has no size is cleared instead. The revision does not move on this path, and false
// is returned only for a channel outside 0 to 23.
bool EffectPaint::uploadChannel(int p_channel) {
  if (!validPaintChannel(p_channel)) return false;
  PaintSurface& surface = surfaces[p_channel];
  if (surface.image.hasSize() || !contents[p_channel].texture) {
    // The whole-picture path is tried only after the chunk upload has returned false, and only for
    // small images: 8 x 16 is 128 texels and qualifies, 16 x 16 is 256 and does not. The 64-bit
    // product cannot overflow for large sides.
    if (!surface.image.uploadToTexture(contents[p_channel].texture) && surface.image.hasSize() &&
        uint64_t(surface.image.descriptor.width) * surface.image.descriptor.height < 256)
      uploadImageWhole(surface.image, contents[p_channel].texture);
  } else
    clearChannelTexture(p_channel, false);
  return true;
}

// Brings every filled channel to the size and format the project now asks for. Channels that
// already match are not touched; the others are unpacked if needed, padded when they grow,
// converted and marked changed. One sync at the end refreshes the CPU copies.
void EffectPaint::adaptToProjectFormats() {
  LayerProject* project = getProject();
  if (!project) return;
  bool reconstituted = false;
  SmartReference<TextureResource> padding;  // the UV padding table, made at most once per call
  for (int c = 0; c < kChannels; ++c) {
    if (!hasContent(c)) continue;
    const BufferPool::Description description = project->channelBufferDesc(c, 2);
    if (description.width <= 0 || description.height <= 0) continue;
    cpr::TextureDesc target = description.format.makeTextureDesc(uint32_t(description.width),
                                                                 uint32_t(description.height), false,
                                                                 description.sampler);
    target.mipLevels = 1;
    target.allowMipGeneration = 0;
    target.sRGB = 0;  // as setChannelFromBuffer: encoded bytes through a plain view
    // Read from whichever form the channel has, so tiles that already match need not be unpacked
    // just to find that out.
    const cpr::TextureDesc current = channelDesc(c);
    if (samePaintLayout(current, target)) continue;
    PaintChannelContent& content = contents[c];
    if (content.sparseArray.isValid()) {
      content.texture = content.sparseArray.reconstitute();
      content.sparseArray = SparseTextureArray();
      reconstituted = true;
    }
    if (!content.texture) continue;
    SmartReference<TextureResource> source = content.texture;
    // One growing side is enough: 1024 x 1024 to 2048 x 512 counts as enlarging.
    const bool enlarging = current.width < target.width || current.height < target.height;
    if (enlarging && !padding && !project->linkedMeshes.meshes.empty()) {
      ProfileScope zone("Compute Temp Padding LUT");
      // The table is built for the size of the first channel that needs it and then shared. If
      // that was 1024 x 1024, a later channel of 512 x 512 fails the size check below and is
      // converted without padding.
      padding = LayerPaintSupport::buildPaddingLUT(current.width, current.height, 4, project->linkedMeshes.meshes);
    }
    // Enlarging repeats the islands' border texels outward first, so that the filtered copy
    // does not pull the empty surroundings into the islands.
    if (enlarging && padding && padding->desc().width == current.width && padding->desc().height == current.height) {
      cpr::TextureDesc padded = source->desc();
      padded.renderTarget = 1;
      padded.mipLevels = 1;
      // Padding is optional: if the temporary texture cannot be made, the conversion reads the
      // unpadded source.
      if (SmartReference<TextureResource> temporary = createTextureResource(padded, nullptr, TEXTURE_FLAG_SINGLE_LEVEL)) {
        LayerPaintSupport::padTexture(source.get(), temporary.get(), padding.get());
        source = temporary;
      }
    }
    SmartReference<TextureResource> converted = createTextureResource(target, nullptr, TEXTURE_FLAG_SINGLE_LEVEL);
    if (!converted) {
      logWarning("paint channel %d could not be converted to %ux%u", c, uint32_t(target.width),
                 uint32_t(target.height));
      // The old texture stays in place, so the channel keeps its content in the former layout.
      continue;
    }
    // Grey paint channels hold grey and coverage: the coverage goes with the picture into a
    // colour format and back.
    LayerPaintSupport::convertTexture(source.get(), converted.get(), true);
    content.texture = converted;
    // Marking resets the coverage and moves the revision, which makes the sync below read the
    // converted texture.
    markChannelChanged(c);
  }
  syncImages();
  // This has to follow the sync, which restores the sectors. It walks all channels, so one that
  // was held as a full texture before the call may end up as tiles too.
  if (reconstituted) sparsifyChannels();
}

// ---- the effect interface

SmartReference<BufferPool::Buffer> EffectPaint::render(LayerRenderer& r_renderer,
                                                       SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                       const LayerBlendStage& p_stage) {
  if (!validPaintChannel(p_channel) || !isChannelEnabled(p_channel) || !hasContent(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  beginProfileZone("");
  // Kept for the way out at the end, where the base class renders from the same input if nothing
  // was drawn here.
  const SmartReference<BufferPool::Buffer> held = p_input;
  // Turned into the compositor's row order first, because it is then intersected with the layer's
  // own coverage and handed on as tiles to draw.
  SparseData_t<16, 16> coverage = compositorRowOrder(surfaces[p_channel].coverage);
  if (owner) coverage = owner->getSparseCoverage().intersect(coverage);
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  LayerRenderPass pass(p_channel, format, format);
  pass.blendStage = p_stage;
  pass.coverage = coverage;
  // Tiles are drawn through a full texture made for the pass (the renderer composites 2D
  // textures only).
  SmartReference<TextureResource> texture = contentTexture(p_channel);
  // Without a texture no buffer is acquired, and the null target leads through the conditions
  // below to the fallback.
  SmartReference<BufferPool::Buffer> target = texture ? r_renderer.acquireBuffer(format) : nullptr;
  // The content keeps a colour channel's colour encoded; a map stored linear takes it decoded,
  // texel for texel (the pass reads it where it reads the content, at the texel it aims at).
  const cpr::Texture* source = texture ? &texture->texture() : nullptr;
  SmartReference<BufferPool::Buffer> decoded;
  if (target && target->hasGpuTexture() && isColorChannel(p_channel) && FormatStage::storesPlainLinearColor(format)) {
    // Sized like the content and not like the target, so the decoding stays texel for texel and
    // any scaling is left to the composite pass.
    decoded = r_renderer.acquireSizedBuffer(format, int32_t(source->getDesc().width), int32_t(source->getDesc().height));
    if (decoded && decoded->hasGpuTexture()) {
      ChannelFormat encoded = format;
      // The description of the source differs from the target's format only in this flag, which
      // makes the copy decode the colours. If the buffer is not available, the pass reads the
      // content directly.
      encoded.manualSRGB = true;
      r_renderer.copyTexture(*decoded, source, encoded);
      source = decoded->gpuTexture();
    }
  }
  // Only the covered tiles are drawn when the target starts as a copy of the input, so that the
  // rest shows what lies below; without an input, or on sides that are not multiples of 16
  // (whose tiles are not whole texels), the whole target is drawn.
  const bool sparse = !coverage.isFull() && target && target->hasGpuTexture() && p_input &&
                      target->width() % 16 == 0 && target->height() % 16 == 0 &&
                      (!p_input->hasGpuTexture() ||
                       (p_input->width() == target->width() && p_input->height() == target->height()));
  // The copy has to come before the composite: tiles outside the coverage are not drawn, and
  // without it they would show whatever the acquired buffer held.
  if (sparse) r_renderer.copyBuffer(*target, *p_input);
  const bool drawn = target && target->hasGpuTexture() &&
                     r_renderer.compositeTexture(*target, source, pass, sparse ? &coverage : nullptr);
  // Given back only after the composite, because source may point at this buffer's texture.
  if (decoded) r_renderer.recycleBuffer(decoded);
  if (drawn) {
    endProfileZone();
    return target;
  }
  // The unused target goes back to the renderer before the base class takes over with the
  // untouched input.
  if (target) r_renderer.recycleBuffer(target);
  endProfileZone();
  return Effect::render(r_renderer, held, p_channel, p_stage);
}

uint32_t EffectPaint::refreshMaterial(const MaterialResource* p_material, bool p_reload) {
  if (p_reload && p_material) tools.clearMaterial(p_material);
  return 0;
}

void EffectPaint::setGradientGray(int p_channel, bool p_gray) {
  if (validPaintChannel(p_channel)) setChannelGradientGray(colourGradients, p_channel, p_gray);
}

PaintEffectEditorHook& paintEffectEditorHook() {
  // A static inside the function is set up on first use, so the hook can be installed from another
  // file's start-up code whatever the initialisation order. The returned reference is what the
  // installer writes to.
  static PaintEffectEditorHook hook = nullptr;
  return hook;
}

void EffectPaint::placeGUI(Window* p_parent, void* p_stretchy, uint32_t) {
  auto* content = dynamic_cast<AutoWindow*>(p_parent);
  if (!content || !paintEffectEditorHook()) return;
  // The stretchy panel arrives as a void pointer and is cast without a check, so the caller must
  // pass a pointer that was an AutoWindow, or null. The parent is checked, and any other kind of
  // window is ignored.
  paintEffectEditorHook()(*this, *content, static_cast<AutoWindow*>(p_stretchy));
}

void EffectPaint::collectTools(std::vector<EffectToolRequest>& r_tools) {
  r_tools.push_back({effectTag("LPNT"), 0, "toolbarbrush.tga", nullptr, owner});
  r_tools.push_back({effectTag("LPER"), 0, "toolbarerase.tga", nullptr, owner});
  r_tools.push_back({effectTag("GRDT"), 0, nullptr, nullptr, owner});
  r_tools.push_back({effectTag("FLFL"), 0, nullptr, nullptr, owner});
  collectToolsFor(r_tools, nullptr, false);
}

void EffectPaint::updateMaskState() {
  // The base class updates first, and the mask role is asked for only afterwards.
  Effect::updateMaskState();
  if (isMaskRole()) tools.setAllMasksToFirstChannel(true);
}

uint64_t EffectPaint::settingsHash(int p_channel) const {
  uint64_t hash = Effect::settingsHash(p_channel);
  if (!validPaintChannel(p_channel)) return hash;
  // Each hash seeds the next one, so a change in either gradient of the channel changes the
  // result. Other channels' gradients and the tool slots do not enter here.
  hash = colourGradients.gradients[p_channel].hash(hash);
  return alphaGradients.gradients[p_channel].hash(hash);
}

// Takes over another paint effect's channels; an effect of another type gives only what the base
// class copies. Textures and tile arrays are shared by reference, not copied texel by texel. Tools
// and gradients are not taken here.
void EffectPaint::adoptIdentity(const Effect& p_other) {
  Effect::adoptIdentity(p_other);
  if (p_other.typeTag() != typeTag()) return;
  const auto* other = dynamic_cast<const EffectPaint*>(&p_other);
  if (!other) return;
  for (int c = 0; c < kChannels; ++c) {
    // The synced revision travels with the image it describes; apart from it, syncImages could not
    // tell whether that image is current.
    surfaces[c].syncedRevision = other->surfaces[c].syncedRevision;
    surfaces[c].image = other->surfaces[c].image;
    surfaces[c].coverage = other->surfaces[c].coverage;
    std::memcpy(surfaces[c].sectorKeys, other->surfaces[c].sectorKeys, sizeof(surfaces[c].sectorKeys));
    contents[c].texture = other->contents[c].texture;
    contents[c].sparseArray = other->contents[c].sparseArray;
  }
}

void EffectPaint::collectTextures(std::vector<SmartReference<Resource>>& r_list) const {
  std::vector<SmartReference<TextureResource>> textures;
  // The palette's collecting method is not const, hence the cast. Empty entries are left out of
  // the list below.
  const_cast<PaintToolPalette&>(tools).collectTextures(textures);
  for (SmartReference<TextureResource>& texture : textures)
    if (texture) r_list.push_back(SmartReference<Resource>(texture.get()));
}

void EffectPaint::collectMaterials(std::vector<SmartReference<Resource>>& r_list) const {
  for (const PaintToolSettings& slot : tools.slots) {
    const MaterialSurface copy(slot.material);
    // The reference is taken while the local copy is still alive. Two slots with the same material
    // add it twice, so the list can hold duplicates.
    if (MaterialResource* material = copy.material()) r_list.push_back(SmartReference<Resource>(material));
  }
}

void EffectPaint::reportMemory(ProjectMemoryReport& r_report) const {
  for (const PaintChannelContent& content : contents) {
    if (content.texture) r_report.addTexture(&content.texture->texture(), kMemoryPaintTextures);
    if (content.sparseArray.arrayTexture)
      r_report.addTexture(&content.sparseArray.arrayTexture->texture(), kMemoryPaintTextures);
  }
  // The materials report through a plain function pointer with a user pointer, so the lambda
  // captures nothing and gets the report back from p_user.
  TextureMemoryCounter counter;
  counter.user = &r_report;
  counter.add = [](void* p_user, const cpr::Texture* p_texture, int p_category) {
    static_cast<ProjectMemoryReport*>(p_user)->addTexture(p_texture, p_category);
  };
  for (const PaintToolSettings& slot : tools.slots) {
    const_cast<MaterialSurface&>(slot.material).reportMemory(counter);
    if (slot.brush.tip.tipTexture) r_report.addTexture(&slot.brush.tip.tipTexture->texture(), kMemoryBrushTips);
  }  // While this layer is painted, the painter's buffers and the live composite count with it.
  // The painter's buffers are counted only by the effect being painted, so a project with many
  // paint layers does not count them once for each.
  if (LayerPainter::targetPaintEffect() == this) LayerPainter::addMemoryUsage(r_report);
}

void registerPaintEffect() {
  // The tag has to equal the one typeTag returns, so that an effect is made again under the type
  // it reports. The factory function returns a new object through a plain pointer.
  registerEffectConstructor(effectTag("PINT"), []() -> Effect* { return new EffectPaint(); });
  // Registration also installs the handler for queued sparse mesh requests, so leaving out this
  // call affects more than the creation of paint effects.
  setSparseMeshQueueProcessor(&processSparseMeshRequests);
}

}  // namespace orvo
