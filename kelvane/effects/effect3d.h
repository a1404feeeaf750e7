// Effect3D: the base of the effects placed on the model through a projection (checkered,
// gradient projector, dirt, blur, tiles, scratch and, through EffectMapped, the noises). It adds
// one projector (mode 3D at construction) with its part in the settings hash, its block "Ef3D",
// the projection drawer of the settings panel, the projector tools, rescaling with the scene
// units and the copy of the projection into a render pass.
#pragma once

#include "layers/effect.h"
#include "material/projector.h"

namespace orvo {

class LayerProject;
class LayerRenderPass;

class Effect3D : public Effect {
 public:
  Effect3D();
  ~Effect3D() override;

  bool usesPositionalData() const override;
  // The projection drawer (UV, Tri-Planar and 3D) in the parent window.
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  // The base hash, the projector's, then for positional modes the project's normal map.
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void scaleUnits(float p_factor) override;

  // The drawer of placeGUI offering the methods of the bit set.
  void addProjectionDrawer(Window* p_parent, int p_allowedMethods);

  Projector projector;

 protected:
  bool readProjectorBlock(Serializer& r_serializer);
  bool writeProjectorBlock(Serializer& r_serializer) const;
};

// Copies the projection into a render pass (mode, UV placement, tri-planar settings, clamp and
// the projector volume's transform).
void applyPassProjection(LayerRenderPass& r_pass, const Projector& p_projector);
// The hash of the project's input map in a slot; the normal slot's copy is marked left-handed
// when the project's tangent convention says so, so that a convention change changes it.
uint64_t inputMapHash(const LayerProject& p_project, int p_slot);

}  // namespace orvo
