// The frame of a mapped effect's render: the channel's pass with the caller's stage, the
// effect's projection and inputs and the layer's sparse coverage; the math cache, fetched before
// the effect's profiling zone opens (a rebuild runs under a zone of its own); and the target
// prepared over the input with the channel's clear colour. The effect then draws into the
// target and either gives up through passThrough() or closes its zone and hands the input back.
#pragma once

#include "core/smartreference.h"
#include "layers/bufferpool.h"
#include "layers/layerrenderpass.h"

namespace cpr {
class Shader;
}

namespace orvo {

class EffectMapped;
class LayerBlendStage;
class LayerRenderer;

class MappedEffectRender {
 public:
  MappedEffectRender(EffectMapped& r_effect, LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                     int p_channel, const LayerBlendStage& p_stage);

  // The effect's cache permutation of the pass over the target, reading the cache when it has a
  // texture; null when the target has none or the shader cannot be made.
  cpr::Shader* cacheShader() const;
  // The 16-bit format the passes before the last draw the field in when there is no cache (the
  // channel's format may have too few bits or no alpha).
  static ChannelFormat fieldFormat();
  // A pass into a field buffer of p_format: it replaces what it covers, draws its own geometry
  // when the channel's pass does and carries the effect's projection and inputs.
  LayerRenderPass fieldPass(const ChannelFormat& p_format) const;
  // Gives up: no shader, the target given back unless it is the input, the cache let go and the
  // zone closed; the input goes through as it does for an effect that draws nothing.
  SmartReference<BufferPool::Buffer> passThrough();
  // Ends a render that drew: no shader, the zone closed, the input given back when the effect
  // drew into another buffer; the target is the result.
  SmartReference<BufferPool::Buffer> finish();

  LayerRenderPass pass;
  SmartReference<BufferPool::Buffer> cache;
  const SmartReference<BufferPool::Buffer> backing;  // the input, kept: the stage may read its texture
  SmartReference<BufferPool::Buffer> target;
  bool read = false;  // the cache has a texture to read

 private:
  EffectMapped& m_effect;
  LayerRenderer& m_renderer;
  int m_channel;
  const LayerBlendStage& m_stage;
};

}  // namespace orvo
