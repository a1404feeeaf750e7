// EffectSimple: the base of the effects drawn by one fragment shader over the channel buffer
// with a per-channel colour gradient (the map-driven generators derive from it). It owns a
// projector (UV at construction), the 24 channel gradients (parameter "material properties")
// and its shader library, and implements the shader-driven render that subclasses customise
// through getShader, bindUniforms, preparePass, applyProjection and renderWithoutShader. Stored
// as "EfBase", "EfSimp" (the projector), then the gradients' "GradMap".
#pragma once

#include "effects/gradientmap.h"
#include "layers/effect.h"
#include "layers/layershaderlibrary.h"
#include "material/projector.h"

namespace cpr {
class Shader;
}

namespace orvo {

class EffectSimple : public Effect {
 public:
  EffectSimple(const char* p_vertexShader, const char* p_fragmentShader);
  ~EffectSimple() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void setGradientGray(int p_channel, bool p_gray) override;
  bool usesPositionalData() const override;
  // The base hash, the projector's, the channel's gradient, then its invert flag.
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;

  // The pass's permutation, compiled when needed; null when it has none.
  virtual cpr::Shader* getShader(const LayerRenderPass& p_pass);
  // The channel's gradient texture and invert flag.
  virtual void bindUniforms(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, int p_channel);
  virtual void preparePass(LayerRenderPass& r_pass);
  virtual void applyProjection(LayerRenderPass& r_pass);
  // Without a shader: the target unchanged (the input is released).
  virtual SmartReference<BufferPool::Buffer> renderWithoutShader(LayerRenderer& r_renderer,
                                                                 SmartReference<BufferPool::Buffer> p_target,
                                                                 SmartReference<BufferPool::Buffer> p_input,
                                                                 LayerRenderPass& r_pass);

  Projector projector;
  GradientMap gradients;

 protected:
  LayerShaderLibrary m_shaders;
};

}  // namespace orvo
