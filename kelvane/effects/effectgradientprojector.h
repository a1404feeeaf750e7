// The gradient projector ("Gradient", tag GRPJ): a procedural fill of a gradient shape (linear,
// radial, reflected, diamond or knurled) projected in UV or Planar mode, coloured per channel by
// that channel's colour and alpha gradients. Intensity scales the contrast of the shape value
// about 0.5, scale repeats (linear, reflected) or shrinks (the others) the shape, invert runs it
// backwards. Stored as "EfBase", "Ef3D", "EfGRPJ", then the gradients of the enabled channels;
// the gradients' textures survive undo snapshots through stasis.
#pragma once

#include "effects/channelgradienteditor.h"
#include "effects/effect3d.h"
#include "layers/layershaderlibrary.h"

namespace orvo {

class Button;

class EffectGradientProjector : public Effect3D {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectgradientprojector.frag";
  enum Mode : int32_t { Linear = 0, Radial = 1, Reflected = 2, Diamond = 3, Knurled = 4 };
  static constexpr int kModeCount = 5;

  EffectGradientProjector();
  ~EffectGradientProjector() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void setGradientGray(int p_channel, bool p_gray) override { gradients.setGradientGray(p_channel, p_gray); }
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  // The projector's tools outside UV mode only.
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("GRPJ"); }
  std::string displayName() const override { return "Gradient"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override;
  void storeToStasis() override;
  bool supportsCompute() const override { return true; }

  // The mode button's callback: the mode becomes the button's, which is the only one toggled.
  void selectMode(int32_t p_mode);

  Button* modeButtons[kModeCount] = {};  // by mode value; the current panel's, not owned
  bool invert = false;
  float intensity = 1.0f;
  float scale = 1.0f;
  int32_t gradientMode = Linear;
  ChannelGradientEditor gradients;

 private:
  LayerShaderLibrary m_shaders;
  LayerShaderLibrary m_meshShaders;  // the same passes drawn over the project's meshes
};

}  // namespace orvo
