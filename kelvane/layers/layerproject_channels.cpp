// The channel list of a texture project: enabling and disabling channels, and the per-channel
// composite buffers and thumbnails rebuilt to match the list and the map options.
#include "layers/compositortuning.h"
#include "layers/projectmaplinks.h"
#include "material/materialresource.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Keeps a project's channel bitmask, its per-channel buffers and the material links in step.
// Enabling and disabling edit the mask and the links at once, while finalizeChannelList brings the
// buffers up to date and relinks afterwards. The rebuilds derive a description from the map
// options and replace a buffer only when its description differs, so a matching one keeps its
// pixels. No update is requested while loading is set; restoreStasis clears it and decides then
// whether to composite again.
bool sameDescription(const BufferPool::Description& p_a, const BufferPool::Description& p_b) {
  return BufferPool::key(p_a) == BufferPool::key(p_b) && p_a.format == p_b.format && p_a.mipChain == p_b.mipChain;
}

SmartReference<BufferPool::Buffer> newBuffer(const BufferPool::Description& p_description) {
  SmartReference<BufferPool::Buffer> buffer = BufferPool::create(p_description);
  buffer->hasContent = false;
  return buffer;
}

}  // namespace

// Mode 2 gives the full project size; other modes divide it by the viewport undersampling, so 4096
// at 4 gives 1024. A divisor of 0 or less counts as 1.
BufferPool::Description LayerProject::channelBufferDesc(int p_channel, int p_mode) const {
  BufferPool::Description d;
  const int under = mapOptions.viewportUndersample > 0 ? mapOptions.viewportUndersample : 1;
  d.width = p_mode == 2 ? mapOptions.projectWidth : mapOptions.projectWidth / under;
  d.height = p_mode == 2 ? mapOptions.projectHeight : mapOptions.projectHeight / under;
  const int code = p_channel >= 0 && p_channel < kProjectChannels ? mapOptions.formats[p_channel] : 7;
  d.format = channelBufferFormat(code, p_mode);
  // Set after channelBufferFormat, whose result replaces the whole format.
  d.format.leftHandedNormals = p_channel == 1 && mapOptions.tangentHandedness == 1;
  d.sampler.wrap[0] = d.sampler.wrap[1] = 1;
  d.sampler.anisotropy = 4;
  d.mipChain = compositorTuning()[15] != 0;
  return d;
}

BufferPool::Description LayerProject::channelThumbnailDesc(int p_channel) const {
  BufferPool::Description d = thumbnailDesc;
  d.format.leftHandedNormals = p_channel == 1 && mapOptions.tangentHandedness == 1;
  return d;
}

void LayerProject::enableChannel(int p_channel) {
  // The range test comes first because shifting by a negative or too large channel is undefined.
  // No buffer is made here; that waits for finalizeChannelList.
  if (p_channel < 0 || p_channel >= kProjectChannels || (channelMask & (1u << p_channel))) return;
  channelMask |= 1u << p_channel;
  dirty = true;
  if (root) root->restrictChannels(channelMask);
  for (const SmartReference<MaterialResource>& material : collectMaterials()) {
    ProjectMapLinks::linkChannel(*this, material.get(), p_channel, true);
    ProjectMapLinks::rememberLinkedState(*this, material.get());
  }
}

void LayerProject::disableChannel(int p_channel) {
  if (p_channel < 0 || p_channel >= kProjectChannels || !(channelMask & (1u << p_channel))) return;
  // Links are undone while the channel's bit is still set and its buffer still held.
  for (const SmartReference<MaterialResource>& material : collectMaterials()) {
    ProjectMapLinks::unlinkChannel(*this, material.get(), p_channel, true);
    ProjectMapLinks::rememberLinkedState(*this, material.get());
  }
  channelMask &= ~(1u << p_channel);
  // The bit is already cleared, so the removed channel cannot be picked again: mask 6 without
  // channel 1 leaves 4, which is channel 2. With no channel left, activeChannel stays as it was.
  if (p_channel == activeChannel && channelMask != 0) setActiveChannel(firstEnabledChannel(channelMask));
  dirty = true;
  channelBuffers[p_channel].release();
  channelThumbnails[p_channel].release();
  if (!loading) requestUpdate(32, "Channel removed");
  if (root) root->restrictChannels(channelMask);
}

void LayerProject::clearChannelList() {
  for (int c = 0; c < kProjectChannels; ++c) {
    channelBuffers[c].release();
    channelThumbnails[c].release();
  }
  dirty = true;
  channelMask = 0;
  if (root) root->restrictChannels(0);
}

// restoreStasis calls this before it puts parked buffers back, since it compares their layout with
// the descriptions made here.
void LayerProject::finalizeChannelList() {
  if (root) root->channelMask = channelMask;
  rebuildChannelBuffers();
  rebuildChannelThumbnails();
  // New buffers bring new maps into the linked materials' fields.
  relinkAllMaterials();
}

void LayerProject::rebuildChannelBuffers() {
  bool changed = false;
  for (int c = 0; c < kProjectChannels; ++c) {
    if (channelMask & (1u << c)) {
      const BufferPool::Description d = channelBufferDesc(c, 0);
      if (channelBuffers[c] && sameDescription(channelBuffers[c]->description, d)) continue;
      channelBuffers[c] = newBuffer(d);
      changed = true;
    } else {
      channelBuffers[c].release();
      changed = true;
    }
  }
  if (changed) noteTextureContentsChanged();
  if (changed && !loading) requestUpdate(1074, "Channel buffers rebuilt");
}

void LayerProject::rebuildChannelThumbnails() {
  for (int c = 0; c < kProjectChannels; ++c) {
    if (channelMask & (1u << c)) {
      const BufferPool::Description d = channelThumbnailDesc(c);
      if (channelThumbnails[c] && sameDescription(channelThumbnails[c]->description, d)) continue;
      channelThumbnails[c] = newBuffer(d);
    } else {
      channelBuffers[c].release();
    }
  }
  // Enabled channels whose thumbnail buffer was kept are marked as well.
  pendingChannelThumbnails |= channelMask;
}

// A rebuild may swap the buffer, so a texture fetched earlier can be outdated. A negative channel
// wraps to a large unsigned value and fails the range test.
SmartReference<TextureResource> LayerProject::getChannelTexture(uint32_t p_channel) const {
  if (p_channel >= uint32_t(kProjectChannels) || !channelBuffers[p_channel]) return nullptr;
  return channelBuffers[p_channel]->texture;
}

}  // namespace orvo
