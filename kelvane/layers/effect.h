// Effect: the base of every layer effect (the content or mask of a layer). It owns what all
// effects share: the owner layer, a 64-bit UID drawn from the counter layers use, one enable
// bit and one revision counter per channel, the table of named parameters scripting and the
// tools read, and the virtual interface through which the compositor renders the effect, the
// layers window builds its settings panel, the viewport asks for tools, undo snapshots park
// its caches and files store it (block "EfBase" first, then the class blocks).
//
// The concrete effects live above the layer model (kelvane/effects); the factory here makes
// them through the constructors their area registers (effectfactory.h). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/smartreference.h"
#include "layers/bufferpool.h"

namespace orvo {

class AutoWindow;
class Event;
class Layer;
class LayerBlendStage;
class LayerProject;
class LayerRenderer;
class LayerRenderPass;
class MaterialResource;
class ProjectMemoryReport;
class Resource;
class Serializer;
class Window;
struct Projector;

// One tool an effect offers in the viewport, by its four-character code: the viewports, which
// lie above the layer model, make the tools from these records (setEffectToolMaker). Projector
// tools carry the projector they move and the handle mask they are limited to; the direction
// tool carries the three angles it aims and whether they are editable.
struct EffectToolRequest {
  uint32_t code = 0;
  uint32_t handleMask = 0;
  const char* icon = nullptr;
  Projector* projector = nullptr;
  Layer* layer = nullptr;
  float* direction = nullptr;  // three angles in degrees, owned by the effect
  // The effect's locked and enabled flags of that direction, read whenever the tool asks (the
  // effect changes them with its axis mode); null for a direction that is always editable.
  const bool* directionFlags = nullptr;
};

constexpr int kEffectChannels = 24;
// The channel index that stands for no channel (previews).
constexpr int kEffectNoChannel = 24;
// The positional projection modes (tri-planar 2, 3D 4, planar 16) as a bit set.
constexpr uint32_t kPositionalModes = 0x10014u;

using EffectType = uint32_t;

// A four-character tag, the first character in the most significant byte ("BLUR" is 0x424C5552).
constexpr uint32_t effectTag(const char* p_text) {
  return (uint32_t(uint8_t(p_text[0])) << 24) | (uint32_t(uint8_t(p_text[1])) << 16) |
         (uint32_t(uint8_t(p_text[2])) << 8) | uint32_t(uint8_t(p_text[3]));
}
// The four characters of a tag ("none" for 0).
std::string effectTagText(uint32_t p_tag);

// A four-float value (colours, positions) as parameters and scripting see it.
struct vect {
  float x = 0, y = 0, z = 0, w = 0;
};

// The kinds of named parameters; the name of each is what tools print.
enum class EffectParameterKind : uint8_t {
  Bool,
  Int,
  Unsigned,
  Float,
  Double,
  Vect,
  Projector,
  MaterialSurface,
  GradientMap,
  ChannelVects,
  ChannelInts,
  ChannelFloats,
  ChannelGradients,
  Levels,
  Curves,
};
const char* effectParameterKindName(EffectParameterKind p_kind);

// One entry of an effect's parameter map: the value's type identity, the member it lives in
// and an optional extra object held for the entry's lifetime.
struct EffectParameter {
  const std::type_info* type = nullptr;
  EffectParameterKind kind = EffectParameterKind::Float;
  void* member = nullptr;
  SmartReference<SmartReferenceObject> extra;
};

class Effect : public SmartReferenceObject {
 public:
  Effect();
  ~Effect() override;
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // ---- the virtual interface, in slot order
  // Draws the effect for a channel through the blend stage (backing, mask, opacity, blend mode)
  // and answers the result; null when nothing was drawn (what lies below stays). The input
  // reference is consumed. The base passes the input through, or draws an empty content
  // through the stage when there is none.
  virtual SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                                    int p_channel, const LayerBlendStage& p_stage);
  // Bit (channel & 31) of the channel bits.
  virtual bool isChannelEnabled(int p_channel) const;
  // The channels in which the effect uses the material (refreshing what uses it); 0 here.
  virtual uint32_t refreshMaterial(const MaterialResource* p_material, bool p_reload);
  virtual void setGradientGray(int p_channel, bool p_gray);
  virtual bool usesPositionalData() const;
  // Builds the effect's controls into the window for the channels of the mask.
  virtual void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask);
  virtual void collectTools(std::vector<EffectToolRequest>& r_tools);
  // Projector tools for the projector (none without one), then the selection tools.
  virtual void collectToolsFor(std::vector<EffectToolRequest>& r_tools, Projector* p_projector, bool p_flag);
  // Increments the channel's revision (callers pass 0-23; others are ignored) and returns it.
  virtual int bumpRevision(int p_channel);
  virtual void releaseCaches();
  // A new effect of the same tag and owner with every setting of this one (through a memory
  // stream) and a UID of its own; null when the factory makes none.
  virtual SmartReference<Effect> clone() const;
  virtual EffectType typeTag() const = 0;
  virtual std::string displayName() const = 0;
  virtual void updateMaskState();
  // FNV-1 64: the channel's revision, then the linked meshes' hash for positional effects.
  virtual uint64_t settingsHash(int p_channel) const;
  // Reads "EfBase" (and the class blocks in derived classes); false when it was absent.
  virtual bool deserialize(Serializer& r_serializer);
  virtual bool serialize(Serializer& r_serializer) const;
  virtual void restoreFromStasis();
  // Takes the other effect's UID.
  virtual void adoptIdentity(const Effect& p_other);
  virtual void collectTextures(std::vector<SmartReference<Resource>>& r_list) const;
  virtual void collectMaterials(std::vector<SmartReference<Resource>>& r_list) const;
  virtual void reportMemory(ProjectMemoryReport& r_report) const;
  virtual void storeToStasis();
  // True for an adjustment that works on the composite of the layers below it.
  virtual bool isAdjustment() const;
  virtual bool isNeighbourhoodFilter() const;
  virtual bool allowsSparseTarget() const;
  virtual void scaleUnits(float p_factor);
  // A drawer "<display name> Settings" appended to the parent; returns the window inside it.
  virtual SmartReference<AutoWindow> createSettingsWindow(Window* p_parent, uint32_t p_channelMask);
  // Tri-planar and planar passes get the project's tangent-space normal map as input 2.
  virtual void bindPassInputs(LayerRenderPass& r_pass);
  // The buffer the effect draws into: null when the pass covers nothing (the input is then
  // released), the input itself when it can be drawn over in place, else a pool buffer cleared
  // to the colour where it has to be. A positional pass is never made a compute pass: it draws
  // the surface, rasterised (in place with switch 13).
  virtual SmartReference<BufferPool::Buffer> prepareTarget(LayerRenderer& r_renderer,
                                                           SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                           LayerRenderPass& r_pass, const float p_clear[4]);
  virtual bool supportsCompute() const;

  // ---- notifications of the layer model (not part of the effect's own interface above)
  virtual void resolveResources();
  virtual void handleEvent(const Event& p_event);
  // A registered parameter was written by name (setParameter); nothing here.
  virtual void parameterChanged(const std::string& p_name);

  // ---- non-virtual
  LayerProject* getProject() const;
  // FNV-1 64 of the UID, continued with the owning scene object's id when there is one.
  uint64_t stasisKey() const;
  void markProjectDirty() const;
  // A setting that shapes every channel changed: every channel's revision moves on and the
  // project composites again.
  void settingsChanged();
  bool isMaskEffect() const;
  void beginProfileZone(const char* p_suffix) const;
  void endProfileZone() const;

  // Parameters. Registration keeps the first entry of a name.
  bool registerParameter(const std::string& p_name, EffectParameterKind p_kind, const std::type_info& p_type,
                         void* p_member);
  const std::map<std::string, EffectParameter>& parameters() const { return m_parameters; }
  const EffectParameter* findParameter(const std::string& p_name) const;
  // Sets a parameter from text values (bools 0/1, vects up to four numbers; p_channel >= 0 picks
  // one entry of a per-channel list). A value of the wrong kind is refused with "parameter NAME
  // of EFFECT takes KIND" logged and nothing changed; an unknown name with "EFFECT has no
  // parameter NAME". The owner's project is marked dirty on success.
  bool setParameter(const std::string& p_name, const std::vector<std::string>& p_values, int p_channel = -1);
  // The value of a plain parameter as text (numbers %.9g, vects "x y z w"); empty otherwise.
  std::string parameterText(const std::string& p_name, int p_channel = 0) const;
  // Typed access: null when the name is absent or its type is not T.
  template <class T>
  T* parameter(const std::string& p_name) const {
    const EffectParameter* entry = findParameter(p_name);
    return entry && *entry->type == typeid(T) ? static_cast<T*>(entry->member) : nullptr;
  }

  Layer* owner = nullptr;  // the layer holding the effect; not owned
  uint64_t uid = 0;
  uint32_t channelBits = 0x00FFFFFFu;
  uint64_t revisions[kEffectChannels] = {};

 protected:
  // The "EfBase" block on its own.
  bool readBaseBlock(Serializer& r_serializer);
  bool writeBaseBlock(Serializer& r_serializer) const;
  // Gives r_copy every setting of this effect through a memory stream; r_copy keeps its own UID.
  void copySettingsInto(Effect& r_copy) const;

 private:
  std::map<std::string, EffectParameter> m_parameters;
};

// The clear colour effects draw over: (0.5, 0.5, 0.5, 1) for Displacement and Bump, otherwise the
// channel's default value.
void channelClearColor(int p_channel, float r_rgba[4]);

// Makes the effect of a tag with the layer as owner (effectfactory.cpp); an unknown tag logs
// "Invalid EffectType %s" and gives none.
SmartReference<Effect> createEffect(uint32_t p_tag, Layer* p_owner);

// Sets the dirty flag of the current texture project when the effect's owner belongs to it.
void markProjectDirty(const Effect& p_effect);

}  // namespace orvo
