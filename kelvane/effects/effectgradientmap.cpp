/*
 * Recolours the layer content below through one colour and one alpha gradient per channel.
 * render() leaves the target and the pass to renderAdjustment() and supplies only a callback that
 * binds the source and the channel's two gradient textures. The stored block must precede the
 * gradients, because its channel count and mask tell the reader which gradients follow.
 */
#include "effects/effectgradientmap.h"

#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/adjustmentpass.h"
#include "effects/effectpasslog.h"
#include "gui/autowindow.h"
#include "layers/layerproject.h"

namespace orvo {

EffectGradientMap::EffectGradientMap() : gradients(this, "EffectGradientMap"), m_shaders(kVertexShader, kFragmentShader) {
  registerParameter("color", EffectParameterKind::ChannelGradients, typeid(GradientData[kEffectChannels]),
                    gradients.colorGradients);
  registerParameter("alpha", EffectParameterKind::ChannelGradients, typeid(GradientData[kEffectChannels]),
                    gradients.alphaGradients);
  // Clears bit 1, so channel 1 starts switched off: a mask of 7 would become 5.
  channelBits &= ~2u;
}

EffectGradientMap::~EffectGradientMap() { m_shaders.clear(); }

SmartReference<BufferPool::Buffer> EffectGradientMap::render(LayerRenderer& r_renderer,
                                                             SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                             const LayerBlendStage& p_stage) {
  const int c = p_channel;
  return renderAdjustment(*this, r_renderer, p_input, p_channel, p_stage, m_shaders, kFragmentShader,
                          [this, c](const BufferPool::Buffer& p_source) {
                            cpr::Render::setTexture("tTexture", p_source.gpuTexture());
                            effectTextureNote("tTexture", "input");
                            // One flag drives both the shader's treatment of the input and the
                            // choice of gradient texture, so the two cannot disagree. Channel 0
                            // stored as sRGB is noted as "gradient:0:srgb".
                            const bool srgb = adjustmentStoresSrgb(*this, c);
                            effectUniformInt("uSRGBInput", srgb ? 1 : 0);
                            const char* kind = srgb ? "srgb" : "plain";
                            TextureResource* color = ChannelGradientEditor::lookupTexture(gradients.colorGradients[c], srgb);
                            TextureResource* alpha = ChannelGradientEditor::lookupTexture(gradients.alphaGradients[c], srgb);
                            // A gradient without a texture binds null, so a texture from an
                            // earlier draw does not stay in the slot.
                            cpr::Render::setTexture("tTextureColorGradient", color ? &color->texture() : nullptr);
                            cpr::Render::setTexture("tTextureAlphaGradient", alpha ? &alpha->texture() : nullptr);
                            const std::string channel = std::to_string(c);
                            effectTextureNote("tTextureColorGradient", "gradient:" + channel + ":" + kind);
                            effectTextureNote("tTextureAlphaGradient", "gradient:" + channel + ":" + kind);
                          });
}

uint64_t EffectGradientMap::settingsHash(int p_channel) const {
  return gradients.hash(p_channel, Effect::settingsHash(p_channel));
}

bool EffectGradientMap::serialize(Serializer& r_serializer) const {
  bool ok = Effect::serialize(r_serializer);
  {
    Serializer::WriteBlock block("EfGRMP", r_serializer);
    block.addI32("chanmax", kEffectChannels);
    block.addU32("selchan", channelBits);
    ok = block.finish() && ok;
  }
  return gradients.writeGradients(r_serializer, channelBits) && ok;
}

bool EffectGradientMap::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Stays set through the gradient reads as well, so a missing part leaves the stream where it
  // was.
  r_serializer.rewindOnMiss = true;
  // These values hold when the block lacks a field: a count of 0 and a mask with the low 24 bits
  // set.
  int32_t chanmax = 0;
  uint32_t selchan = 0xFFFFFF;
  bool present = false;
  {
    Serializer::ReadBlock block("EfGRMP", r_serializer);
    present = block.found();
    if (present) {
      block.readBlockI32("chanmax", &chanmax);
      block.readBlockU32("selchan", &selchan);
    }
  }
  // Without the block nothing says which gradients follow, so the current ones are kept.
  if (present) gradients.readGradients(r_serializer, chanmax, selchan);
  r_serializer.rewindOnMiss = rewind;
  return found;
}

void EffectGradientMap::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  // Editors from an earlier panel are dropped first. A mask of 5 then gives editors for channels 0
  // and 2.
  gradients.clearControls();
  for (int c = 0; c < kEffectChannels; ++c)
    if ((p_channelMask >> c) & 1u) gradients.addChannelGradientEditor(outer, c);
  outer->requestLayout();
}

}  // namespace orvo
