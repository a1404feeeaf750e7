#include "layers/constanteffectstandin.h"

#include "core/serializer.h"
#include "layers/layerhash.h"

namespace orvo {

ConstantEffectStandIn::ConstantEffectStandIn(uint32_t p_tag) : m_tag(p_tag) {
  for (int c = 0; c < kEffectChannels; ++c) {
    for (int i = 0; i < 4; ++i) colors[c][i] = 1.0f;
  }
  if (p_tag == effectTag("FILL")) {
    colors[1][0] = 0.5f;
    colors[1][1] = 0.5f;
  }
}

std::string ConstantEffectStandIn::displayName() const {
  return m_tag == effectTag("BASE") ? "Base Color" : "Fill";
}

uint64_t ConstantEffectStandIn::settingsHash(int p_channel) const {
  if (p_channel < 0 || p_channel >= kEffectChannels) return kLayerHashBasis;
  return layerHashBytes(kLayerHashBasis, colors[p_channel], sizeof(colors[p_channel]));
}

bool ConstantEffectStandIn::deserialize(Serializer& r_serializer) {
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("EfConst", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return false;
  block.readBlockFloat("color", &colors[0][0], kEffectChannels * 4);
  return true;
}

bool ConstantEffectStandIn::serialize(Serializer& r_serializer) const {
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
