#include "effects/effectinvert.h"

#include "cpr/render.h"
#include "effects/adjustmentpass.h"
#include "effects/effectpasslog.h"
#include "gui/autowindow.h"
#include "gui/text.h"

namespace orvo {

EffectInvert::EffectInvert() : m_shaders(kVertexShader, kFragmentShader) { channelBits &= ~2u; }

EffectInvert::~EffectInvert() { m_shaders.clear(); }

SmartReference<BufferPool::Buffer> EffectInvert::render(LayerRenderer& r_renderer,
                                                        SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                        const LayerBlendStage& p_stage) {
  return renderAdjustment(*this, r_renderer, p_input, p_channel, p_stage, m_shaders, kFragmentShader,
                          [this, p_channel](const BufferPool::Buffer& p_source) {
                            cpr::Render::setTexture("tTexture", p_source.gpuTexture());
                            effectTextureNote("tTexture", "input");
                            effectUniformInt("uSRGBInput", adjustmentStoresSrgb(*this, p_channel) ? 1 : 0);
                          });
}

void EffectInvert::placeGUI(Window* p_parent, void*, uint32_t) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  outer->add(SmartReference<Control>(new Text("Invert Settings")));
  outer->requestLayout();
}

}  // namespace orvo
