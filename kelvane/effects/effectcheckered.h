// The checkered procedural ("Checkered", tag CXRD): a checker of two colours per channel with a
// tile count, an optional warp and an intensity, projected through the effect's projector (UV
// at construction; the panel offers UV, Tri-Planar and 3D). Stored as "EfBase", "Ef3D", then
// "EfCXRD".
#pragma once

#include "effects/effect3d.h"
#include "layers/layershaderlibrary.h"

namespace orvo {

class Button;
class Control;

class EffectCheckered : public Effect3D {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectcheckered.frag";

  EffectCheckered();
  ~EffectCheckered() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  // The projector tools only outside UV projection, then the selection tools.
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("CXRD"); }
  std::string displayName() const override { return "Checkered"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override {}
  bool supportsCompute() const override { return true; }

  // Intensity 1, tile count 128, warp 0 at detail 0.5, colours black and white; the projector's
  // settings but its mode back to their defaults. Invert and the mode stay. A sender (the
  // panel's button) also marks the project dirty.
  void resetDefaults(Control* p_sender);
  // The pass's tile scale: the tile count, x 0.5 (Tri-Planar) or x 0.25 (3D, Planar) when the
  // pass projects positionally.
  float passScale(int p_passMode) const;

  float intensity = 1.0f;
  int32_t tileCount = 128;
  bool invert = false;
  float warpAmount = 0.0f;
  float warpDetail = 0.5f;
  bool proportionalWarp = false;
  vect colorsA[kEffectChannels];
  vect colorsB[kEffectChannels];

 private:
  LayerShaderLibrary m_shaders;
  LayerShaderLibrary m_meshShaders;  // the same passes drawn over the project's meshes
};

}  // namespace orvo
