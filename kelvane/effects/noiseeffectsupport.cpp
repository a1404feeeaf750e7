#include "effects/noiseeffectsupport.h"

#include <algorithm>
#include <cmath>

#include "cpr/render.h"
#include "effects/effectpasslog.h"
#include "effects/gradientmap.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/text.h"
#include "gui/togglebutton.h"
#include "layers/projectchannels.h"
#include "gui/autowindow.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "resource/textureresource.h"

namespace orvo {

float noiseWorkingScale(int32_t p_scale, int32_t p_mode) {
  float scale = float(p_scale);
  if (p_mode == 2) scale *= 0.5f;
  if (p_mode == 4 || p_mode == 16) scale *= 0.25f;
  return scale;
}

int32_t clampNoiseScale(int32_t p_scale) { return std::clamp<int32_t>(p_scale, 1, 4096); }

float finiteOr(float p_value, float p_default) { return std::isfinite(p_value) ? p_value : p_default; }

bool projectHasNoMeshes(const LayerProject* p_project) {
  return !p_project || p_project->linkedMeshes.meshes.empty();
}

void bindNoiseTexture(const char* p_name, const cpr::Texture* p_texture, const std::string& p_source) {
  cpr::Render::setTexture(p_name, p_texture);
  effectTextureNote(p_name, p_source);
}

const cpr::Texture* rendererWhiteTexture(const LayerRenderer& p_renderer) {
  return p_renderer.whiteTexture ? &p_renderer.whiteTexture->texture() : nullptr;
}

const cpr::Texture* bufferTexture(const SmartReference<BufferPool::Buffer>& p_buffer) {
  return p_buffer ? p_buffer->gpuTexture() : nullptr;
}

SmartReference<TextureResource> invertToggleImage(bool p_on) {
  return getTextureResource(p_on ? "data/gui/control/invert_on.tga" : "data/gui/control/invert_off.tga",
                            cpr::TextureDesc(), 0, false);
}

void addExponentSliderRow(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                          float p_minimum, float p_maximum, float p_exponent,
                          const Function<void(Control*)>& p_onChange) {
  SmartReference<Slider> slider(new Slider(p_label));
  slider->bindFloat(p_value);
  slider->setRange(p_minimum, p_maximum);
  slider->setExponent(p_exponent > 0.0f ? p_exponent : 1.0f);
  slider->onChange = p_onChange;
  slider->setTooltip(p_tooltipKey, false);
  r_window.add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox);
  box->bindFloat(p_value);
  box->onChange = p_onChange;
  box->setTooltip(p_tooltipKey, false);
  r_window.add(SmartReference<Control>(box.get()));
  r_window.add(nullptr);
}

}  // namespace orvo
