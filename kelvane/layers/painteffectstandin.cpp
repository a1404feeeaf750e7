/*
 * Keeps each channel's paint either as a GPU texture or as a pending image. Without an initialized
 * renderer textureFromImage returns null, and setChannelTexture and deserialize then park the
 * image in m_pending. channelTexture, which render goes through, tries the upload again. serialize
 * is const, so it makes temporary textures for pending channels and leaves the members as they
 * are.
 */
#include "layers/painteffectstandin.h"

#include "core/serializer.h"
#include "cpr/render.h"
#include "paintsupport/layerpaintsupport.h"
#include "layers/layerblendstage.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/sparseimage.h"

namespace orvo {

namespace {

SmartReference<TextureResource> textureFromImage(const ImageHandle& p_image) {
  // Null can mean an image without levels or no renderer yet; callers test hasLevels themselves,
  // so they know when an image is worth keeping.
  if (!hasLevels(p_image) || !cpr::Render::isInitialized()) return nullptr;
  cpr::TextureDesc desc;
  // Sizes are narrowed to 16 bits, so neither side may exceed 65535.
  desc.width = uint16_t(p_image->width());
  desc.height = uint16_t(p_image->height());
  desc.format = uint8_t(p_image->format());
  desc.renderTarget = 1;
  return createTextureResource(desc, p_image, TEXTURE_FLAG_SINGLE_LEVEL);
}

}  // namespace

bool PaintEffectStandIn::hasChannel(int p_channel) const {
  if (p_channel < 0 || p_channel >= kEffectChannels) return false;
  return bool(m_textures[p_channel]) || hasLevels(m_pending[p_channel]);
}

TextureResource* PaintEffectStandIn::channelTexture(int p_channel) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return nullptr;
  if (!m_textures[p_channel] && hasLevels(m_pending[p_channel])) {
    m_textures[p_channel] = textureFromImage(m_pending[p_channel]);
    // The image is dropped only once its texture exists; after a failed upload it stays for the
    // next call.
    if (m_textures[p_channel]) m_pending[p_channel] = nullptr;
  }
  return m_textures[p_channel].get();
}

bool PaintEffectStandIn::setChannelTexture(int p_channel, const TextureResource* p_texture) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return false;
  m_textures[p_channel] = nullptr;
  m_pending[p_channel] = nullptr;
  // The channel is already cleared and marked changed here, so a failed copy below returns false
  // with the channel empty.
  bumpRevision(p_channel);
  if (!p_texture) return true;
  // A copy through the CPU: the source is usually a pooled buffer that is drawn into again.
  ImageHandle image = LayerPaintSupport::textureToImageRows(p_texture);
  if (!hasLevels(image)) return false;
  m_textures[p_channel] = textureFromImage(image);
  if (!m_textures[p_channel]) m_pending[p_channel] = image;
  return true;
}

bool PaintEffectStandIn::serialize(Serializer& r_serializer) const {
  SparseImage images[kEffectChannels];
  uint32_t stored = 0;
  for (int c = 0; c < kEffectChannels; ++c) {
    if (m_textures[c]) {
      images[c] = SparseImage(&m_textures[c]->texture(), 128);
    } else if (hasLevels(m_pending[c])) {
      // Not on the GPU yet: stored from a texture made now when a device is up.
      SmartReference<TextureResource> texture = textureFromImage(m_pending[c]);
      if (texture) images[c] = SparseImage(&texture->texture(), 128);
    }
    // The bit is set only for an image that has chunks to write, so the mask matches what follows
    // the block. Content in channels 0 and 2 gives 1 + 4 = 5.
    if (images[c].hasSize() && images[c].chunkCount() > 0) stored |= 1u << c;
  }
  Serializer::WriteBlock block("EfPaint", r_serializer);
  block.addU32("chans", stored);
  bool ok = block.finish();
  // The serialize call stands left of the && so that an earlier failure doesn't skip the remaining
  // images.
  for (int c = 0; c < kEffectChannels; ++c)
    if (stored & (1u << c)) ok = images[c].serialize(r_serializer) && ok;
  return ok;
}

bool PaintEffectStandIn::deserialize(Serializer& r_serializer) {
  // The caller's setting is put back just before the single return, so an early return added in
  // between would leave it changed.
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  uint32_t stored = 0;
  bool found = false;
  {
    // The inner scope closes the block before the images are read, since they follow it in the
    // stream and aren't fields of it.
    Serializer::ReadBlock block("EfPaint", r_serializer);
    found = block.found();
    if (found) block.readBlockU32("chans", &stored);
  }
  for (int c = 0; found && c < kEffectChannels; ++c) {
    // Cleared before the bit is tested, so loading also empties channels that were not stored.
    // When the block is missing the loop doesn't run and the present content stays.
    m_textures[c] = nullptr;
    m_pending[c] = nullptr;
    if (!(stored & (1u << c))) continue;
    SparseImage image;
    image.deserialize(r_serializer);
    ImageHandle assembled = image.toImage();
    if (!hasLevels(assembled)) continue;
    m_textures[c] = textureFromImage(assembled);
    if (!m_textures[c]) m_pending[c] = assembled;
    bumpRevision(c);
  }
  r_serializer.rewindOnMiss = rewind;
  return found;
}

SmartReference<BufferPool::Buffer> PaintEffectStandIn::render(LayerRenderer& r_renderer,
                                                              SmartReference<BufferPool::Buffer> p_backing, int p_channel,
                                                              const LayerBlendStage& p_stage) {
  const SmartReference<BufferPool::Buffer> held = p_backing;
  TextureResource* texture = channelTexture(p_channel);
  if (!texture) return nullptr;
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  LayerRenderPass pass(p_channel, format, format);
  pass.blendStage = p_stage;
  SmartReference<BufferPool::Buffer> target = r_renderer.acquireBuffer(format);
  if (target && target->hasGpuTexture() && r_renderer.compositeTexture(*target, &texture->texture(), pass)) return target;
  // Reached when the buffer has no GPU texture or compositing fails; the acquired buffer goes back
  // to the renderer because the caller gets null.
  if (target) r_renderer.recycleBuffer(target);
  return nullptr;
}

}  // namespace orvo
