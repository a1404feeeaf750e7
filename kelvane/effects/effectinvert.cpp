/*
 * Inverts the layer content below in one shader pass that takes no settings, using the plain or
 * the encoding shader variant as the channel's format requires.
 */
#include "effects/effectinvert.h"

#include "cpr/render.h"
#include "effects/adjustmentpass.h"
#include "layers/layerrenderer.h"
#include "effects/effectpasslog.h"
#include "gui/autowindow.h"
#include "gui/text.h"

namespace orvo {

EffectInvert::EffectInvert()
    : m_shaders(kVertexShader, kFragmentShader), m_encodedShaders(kVertexShader, kFragmentShader) {
  channelBits &= ~2u;
}

EffectInvert::~EffectInvert() {
  m_shaders.clear();
  m_encodedShaders.clear();
}

SmartReference<BufferPool::Buffer> EffectInvert::render(LayerRenderer& r_renderer,
                                                        SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                        const LayerBlendStage& p_stage) {
  // The flag selects the library here and the ADJUST_ENCODE define at the end of the call; both
  // must follow it together, so that each library is used with one set of defines.
  const bool encode = adjustmentEncodesPass(*this, p_channel, r_renderer.channelFormat(p_channel));
  return renderAdjustment(
      *this, r_renderer, p_input, p_channel, p_stage, encode ? m_encodedShaders : m_shaders, kFragmentShader,
      [this, p_channel](const BufferPool::Buffer& p_source) {
        cpr::Render::setTexture("tTexture", p_source.gpuTexture());
        effectTextureNote("tTexture", "input");
        // Tells the shader whether this channel's map is stored as sRGB, which is asked separately
        // from the encoding choice above.
        effectUniformInt("uSRGBInput", adjustmentStoresSrgb(*this, p_channel) ? 1 : 0);
      },
      encode ? std::vector<std::string>{"ADJUST_ENCODE"} : std::vector<std::string>{});
}

void EffectInvert::placeGUI(Window* p_parent, void*, uint32_t) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  outer->add(SmartReference<Control>(new Text("Invert Settings")));
  outer->requestLayout();
}

}  // namespace orvo
