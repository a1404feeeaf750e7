// The layer effect as the layer tree sees it: its owner, its id from the shared counter, its
// type tag and name, the per-channel settings hash, its blocks in the project stream, cloning,
// and the notifications the tree passes on.
// STAND-IN for the effect framework until it lands: the interface the layer tree relies on,
// with the base's change counters; the content effects until then are the constant effect
// (constanteffectstandin.h), also the mask base, and the paint effect (painteffectstandin.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "layers/bufferpool.h"

namespace orvo {

class Event;
class Layer;
class LayerBlendStage;
class LayerRenderer;
class MaterialResource;
class ProjectMemoryReport;
class Resource;
class Serializer;

constexpr int kEffectChannels = 24;

// A four-character tag as a big-endian multi-character constant ("PINT" is 0x50494e54).
constexpr uint32_t effectTag(const char* p_text) {
  return (uint32_t(uint8_t(p_text[0])) << 24) | (uint32_t(uint8_t(p_text[1])) << 16) |
         (uint32_t(uint8_t(p_text[2])) << 8) | uint32_t(uint8_t(p_text[3]));
}
// The four characters of a tag ("none" for 0).
std::string effectTagText(uint32_t p_tag);

class Effect : public SmartReferenceObject {
 public:
  Effect();
  ~Effect() override;

  // The channels (bit per channel id) in which the effect uses the material; 0 here.
  virtual uint32_t channelsUsingMaterial(const MaterialResource* p_material, bool p_flag) const;
  // A colour channel switched between grayscale and colour.
  virtual void setChannelGrayscale(int p_channel, bool p_grayscale);
  virtual bool dependsOnGeometry() const;
  // Bumps the channel's change counter, so that its settings hash changes.
  void markChannelChanged(int p_channel);
  // A new effect of the same tag and owner with the same settings (written to a memory
  // stream and read back); it keeps its own fresh id. None when the factory makes none.
  SmartReference<Effect> clone() const;
  virtual uint32_t typeTag() const = 0;
  virtual std::string displayName() const = 0;
  virtual void placed();
  // FNV-1 64 of the settings for a channel: the channel's change counter here.
  virtual uint64_t settingsHash(int p_channel) const;
  virtual bool deserialize(Serializer& r_serializer) = 0;
  virtual bool serialize(Serializer& r_serializer) const = 0;
  virtual void resolveResources();
  virtual void takeOver(Effect& r_other);
  virtual void handleEvent(const Event& p_event);
  virtual void collectResources(std::vector<SmartReference<Resource>>& r_list) const;
  virtual void reportMemory(ProjectMemoryReport& r_report) const;
  virtual void storeStasis();
  // True for an adjustment that works on the composite of the layers below it.
  virtual bool readsCompositeBelow() const;
  // True for an adjustment that reads neighbouring texels of what lies below (blur, sharpen).
  virtual bool samplesNeighbours() const { return false; }
  virtual void scaleWorldUnits(float p_factor);
  // Draws the effect for a channel through the blend stage (which carries the backing, mask,
  // opacity and blend mode) and answers the new buffer; none when the effect draws nothing
  // (the caller then keeps the backing). The backing reference is the effect's to keep or drop.
  virtual SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_backing,
                                                    int p_channel, const LayerBlendStage& p_stage);

  Layer* owner = nullptr;  // the layer holding the effect; not owned
  uint64_t id = 0;
  uint64_t changeCounters[kEffectChannels] = {};
};

// Makes the effect of a tag with the layer as owner; an unknown tag logs "Invalid EffectType
// %s" and gives none.
SmartReference<Effect> createEffect(uint32_t p_tag, Layer* p_owner);

// Sets the dirty flag of the current texture project when the effect's owner belongs to it.
void markProjectDirty(const Effect& p_effect);

}  // namespace orvo
