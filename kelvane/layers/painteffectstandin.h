// STAND-IN (#155) for the paint effect until the paint layer content lands: one texture per
// channel, drawn through the layer's blend stage; a channel without a texture draws nothing
// (a new paint layer is empty). Block "EfPaint" with the field "chans" (bit per channel with a
// texture), then one sparse image per such channel in increasing channel order. Textures read
// without a GPU device stay as images until the first render.
#pragma once

#include "image/image.h"
#include "layers/effect.h"
#include "resource/textureresource.h"

namespace orvo {

class PaintEffectStandIn : public Effect {
 public:
  uint32_t typeTag() const override { return effectTag("PINT"); }
  std::string displayName() const override { return "Paint"; }
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_backing,
                                            int p_channel, const LayerBlendStage& p_stage) override;

  // The channel's content becomes a copy of the texture (none clears it); the channel counts
  // as changed.
  bool setChannelTexture(int p_channel, const TextureResource* p_texture);
  // Whether the channel holds content (a texture, or an image waiting for the GPU).
  bool hasChannel(int p_channel) const;
  // The channel's texture, made from a waiting image first; null when there is none.
  TextureResource* channelTexture(int p_channel);

 private:
  SmartReference<TextureResource> m_textures[kEffectChannels];
  ImageHandle m_pending[kEffectChannels];
};

}  // namespace orvo
