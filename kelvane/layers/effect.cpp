#include "layers/effect.h"

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "gui/layerchannels.h"
#include "layers/constanteffectstandin.h"
#include "layers/painteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerhash.h"
#include "layers/layeridcounter.h"
#include "layers/layerproject.h"

namespace orvo {

std::string effectTagText(uint32_t p_tag) {
  if (p_tag == 0) return "none";
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(char((p_tag >> shift) & 0xff));
  return text;
}

Effect::Effect() : id(nextLayerId()) {}
Effect::~Effect() = default;

uint32_t Effect::channelsUsingMaterial(const MaterialResource*, bool) const { return 0; }
void Effect::setChannelGrayscale(int, bool) {}
bool Effect::dependsOnGeometry() const { return false; }

void Effect::markChannelChanged(int p_channel) {
  if (p_channel >= 0 && p_channel < kEffectChannels) ++changeCounters[p_channel];
}

SmartReference<Effect> Effect::clone() const {
  SmartReference<Effect> copy;
  // A stand-in is copied as a stand-in of its tag, whether or not the tag has an effect.
  if (dynamic_cast<const ConstantEffectStandIn*>(this)) {
    copy = SmartReference<Effect>(new ConstantEffectStandIn(typeTag()));
    copy->owner = owner;
  } else {
    copy = createEffect(typeTag(), owner);
  }
  if (!copy) return nullptr;
  MemoryWriteStream out(1024, 1024);
  Serializer writer(&out);
  if (!serialize(writer)) return nullptr;
  MemoryReadStream in(out.data(), out.size());
  Serializer reader(&in);
  const uint64_t freshId = copy->id;
  copy->deserialize(reader);
  copy->id = freshId;
  return copy;
}

void Effect::placed() {}

uint64_t Effect::settingsHash(int p_channel) const {
  if (p_channel < 0 || p_channel >= kEffectChannels) return kLayerHashBasis;
  return layerHashMix(kLayerHashBasis, changeCounters[p_channel]);
}

void Effect::resolveResources() {}
void Effect::takeOver(Effect&) {}
void Effect::handleEvent(const Event&) {}
void Effect::collectResources(std::vector<SmartReference<Resource>>&) const {}
void Effect::reportMemory(ProjectMemoryReport&) const {}
void Effect::storeStasis() {}
bool Effect::readsCompositeBelow() const { return false; }
SmartReference<BufferPool::Buffer> Effect::render(LayerRenderer&, SmartReference<BufferPool::Buffer>, int,
                                                  const LayerBlendStage&) {
  return nullptr;
}
void Effect::scaleWorldUnits(float) {}

SmartReference<Effect> createEffect(uint32_t p_tag, Layer* p_owner) {
  if (p_tag == effectTag("FILL") || p_tag == effectTag("BASE")) {
    SmartReference<Effect> effect(new ConstantEffectStandIn(p_tag));
    effect->owner = p_owner;
    return effect;
  }
  if (p_tag == effectTag("PINT")) {
    SmartReference<Effect> effect(new PaintEffectStandIn());
    effect->owner = p_owner;
    return effect;
  }
  logError("Invalid EffectType %s", effectTagText(p_tag).c_str());
  return nullptr;
}

void markProjectDirty(const Effect& p_effect) {
  if (!p_effect.owner) return;
  LayerProject* project = p_effect.owner->getProject();
  if (project && project == activeLayerProject()) project->dirty = true;
}

}  // namespace orvo
