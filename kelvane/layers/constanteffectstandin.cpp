#include "layers/constanteffectstandin.h"
#include "layers/layertypecatalogue.h"

#include "core/serializer.h"
#include "layers/layerhash.h"
#include "image/srgb.h"
#include "layers/formatstage.h"
#include "layers/layerblendstage.h"
#include "layers/layerrenderer.h"
#include "layers/projectchannels.h"

namespace orvo {

ConstantEffectStandIn::ConstantEffectStandIn(uint32_t p_tag) : m_tag(p_tag) { resetColors(); }

void ConstantEffectStandIn::resetColors() {
  for (int c = 0; c < kEffectChannels; ++c) {
    for (int i = 0; i < 4; ++i) colors[c][i] = 1.0f;
  }
  // A fill starts from each channel's default value (flat normals, no metal), so that a new
  // fill layer changes only the channels it is given colours for.
  if (m_tag == effectTag("FILL"))
    for (int c = 0; c < kEffectChannels; ++c) defaultChannelValue(c, true, colors[c]);
  // A base holds the defaults of the base-colour effect: a grey value in red with green and blue
  // at 1 (a project's root shows them under its layers; a mask base's Mask value is 1).
  if (m_tag == effectTag("BASE"))
    for (int c = 0; c < kEffectChannels; ++c) {
      defaultChannelValue(c, false, colors[c]);
      colors[c][3] = 1.0f;
    }
}

std::string ConstantEffectStandIn::displayName() const {
  if (m_tag == effectTag("BASE")) return "Base Color";
  // A tag of the new-layer catalogue keeps its own name while it stands in.
  for (const LayerTypeCategory& category : layerTypeCatalogue())
    for (const LayerTypeCategory::Entry& entry : category.entries)
      if (entry.tag == m_tag && m_tag != effectTag("FILL")) return entry.name;
  return "Fill";
}

uint64_t ConstantEffectStandIn::settingsHash(int p_channel) const {
  if (p_channel < 0 || p_channel >= kEffectChannels) return kLayerHashBasis;
  return layerHashBytes(kLayerHashBasis, colors[p_channel], sizeof(colors[p_channel]));
}

bool ConstantEffectStandIn::deserialize(Serializer& r_serializer) {
  Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("EfConst", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return false;
  block.readBlockFloat("color", &colors[0][0], kEffectChannels * 4);
  return true;
}

bool ConstantEffectStandIn::serialize(Serializer& r_serializer) const {
  if (!Effect::serialize(r_serializer)) return false;
  Serializer::WriteBlock block("EfConst", r_serializer);
  block.addFloats("color", &colors[0][0], kEffectChannels * 4);
  return block.finish();
}

void ConstantEffectStandIn::setColor(int p_channel, float p_r, float p_g, float p_b, float p_a) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  colors[p_channel][0] = p_r;
  colors[p_channel][1] = p_g;
  colors[p_channel][2] = p_b;
  colors[p_channel][3] = p_a;
}

}  // namespace orvo

namespace orvo {

SmartReference<BufferPool::Buffer> ConstantEffectStandIn::render(LayerRenderer& r_renderer,
                                                                 SmartReference<BufferPool::Buffer> p_backing,
                                                                 int p_channel, const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return nullptr;
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  // A base renders as the base-colour effect does: its colour alone, whatever lies below.
  if (m_tag == effectTag("BASE")) {
    if (p_backing) r_renderer.recycleBuffer(p_backing);
    const float* color = colors[p_channel];
    return LayerRenderer::makeSolidBuffer(format, color[0], color[1], color[2], 1.0f);
  }
  // The stage reads the backing's texture; the reference keeps it alive through the draw.
  const SmartReference<BufferPool::Buffer> held = p_backing;
  // The colours are stored values; a pass whose format reads linear values takes them decoded.
  float color[4] = {colors[p_channel][0], colors[p_channel][1], colors[p_channel][2], colors[p_channel][3]};
  if (isColorChannel(p_channel) && FormatStage::storesLinear(format)) srgbToLinear(color, color);
  LayerRenderPass pass(p_channel, format, format);
  pass.blendStage = p_stage;
  SmartReference<BufferPool::Buffer> target = r_renderer.acquireBuffer(format);
  if (target && target->hasGpuTexture() && r_renderer.fillPassColor(*target, color, pass)) return target;
  if (target) r_renderer.recycleBuffer(target);
  // No GPU target: only a constant result can be told, the colour over a constant backing.
  if (p_stage.hasBacking() || p_stage.hasMask()) return nullptr;
  const float* below = p_stage.blendMode == 4 ? color : p_stage.backingColor;
  const float w = (p_stage.blendMode == 4 ? 1.0f : p_stage.opacity * p_stage.maskValue) * colors[p_channel][3];
  float mixed[4];
  for (int i = 0; i < 3; ++i) mixed[i] = below[i] + w * (colors[p_channel][i] - below[i]);
  mixed[3] = p_stage.blendMode == 4 ? colors[p_channel][3] * p_stage.opacity : below[3] + w * (1.0f - below[3]);
  return LayerRenderer::makeSolidBuffer(format, mixed[0], mixed[1], mixed[2], mixed[3]);
}

}  // namespace orvo
