/*
 * Gives the noise effects their shared rendering steps and settings controls. The two chain
 * functions run a draw callback several times, each pass reading the texture the one before it
 * wrote and the first reading the renderer's white texture. They differ in where the result lands:
 * one ends in the caller's target, the other returns whichever of two buffers was written last.
 * The panel helpers bind controls straight to the effect's values, which must outlive them.
 */
#include "effects/noiseeffectsupport.h"

#include <algorithm>
#include <cmath>

#include "cpr/render.h"
#include "effects/effect3d.h"
#include "effects/effectpasslog.h"
#include "effects/gradientmap.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/text.h"
#include "gui/togglebutton.h"
#include "layers/projectchannels.h"
#include "gui/autowindow.h"
#include "image/channelformat.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/textureresource.h"

namespace orvo {

// Modes 2, 4 and 16 work at a reduced scale, and the result can be a fraction: a scale of 8 gives
// 4 in mode 2 and 2 in mode 4, while a scale of 1 gives 0.25 in mode 16.
float noiseWorkingScale(int32_t p_scale, int32_t p_mode) {
  float scale = float(p_scale);
  if (p_mode == 2) scale *= 0.5f;
  if (p_mode == 4 || p_mode == 16) scale *= 0.25f;
  return scale;
}

// The passes before the last alternate between two buffers, so none reads the texture it draws
// into. With four passes the destinations are buffer 0, buffer 1, buffer 0 and the target, which
// reads buffer 0. Two passes need only buffer 0, and a single pass goes straight to the target. A
// failed pass ends the chain, and the buffers go back to the renderer either way.
bool drawNoisePassChain(LayerRenderer& r_renderer, BufferPool::Buffer& r_target, const ChannelFormat& p_bufferFormat,
                        uint32_t p_count, const NoisePassDraw& p_draw) {
  SmartReference<BufferPool::Buffer> buffers[2];
  buffers[0] = r_renderer.acquireBuffer(p_bufferFormat);
  if (p_count > 2) buffers[1] = r_renderer.acquireBuffer(p_bufferFormat);
  const cpr::Texture* previous = rendererWhiteTexture(r_renderer);
  std::string previousName = "data/texture/white.tga";
  bool drawn = true;
  for (uint32_t k = 0; k < p_count && drawn; ++k) {
    BufferPool::Buffer* destination = k + 1 == p_count ? &r_target : buffers[k % 2].get();
    if (!destination || !destination->hasGpuTexture()) {
      drawn = false;
      break;
    }
    drawn = p_draw(k, *destination, previous, previousName);
    previous = destination->gpuTexture();
    previousName = "buffer:" + std::to_string(k % 2);
  }
  for (SmartReference<BufferPool::Buffer>& buffer : buffers)
    if (buffer) r_renderer.recycleBuffer(buffer);
  return drawn;
}

// Takes over p_target as slot 0 and alternates it with a second buffer. Three passes end in
// p_target; four end in the other buffer and p_target is recycled. On failure both are recycled
// and the result is null. The caller must therefore go on with the returned buffer and not with
// p_target.
SmartReference<BufferPool::Buffer> drawNoiseCacheChain(LayerRenderer& r_renderer,
                                                       SmartReference<BufferPool::Buffer> p_target,
                                                       const ChannelFormat& p_format, uint32_t p_count,
                                                       const NoisePassDraw& p_draw) {
  SmartReference<BufferPool::Buffer> slots[2] = {p_target, nullptr};
  if (p_count > 1) slots[1] = r_renderer.acquireBuffer(p_format);
  const cpr::Texture* previous = rendererWhiteTexture(r_renderer);
  std::string previousName = "data/texture/white.tga";
  bool drawn = true;
  const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (uint32_t k = 0; k < p_count && drawn; ++k) {
    BufferPool::Buffer* destination = slots[k % 2].get();
    if (!destination || !destination->hasGpuTexture()) {
      drawn = false;
      break;
    }
    // Each slot is cleared just before its first use. From the third pass on, a destination still
    // holds what was drawn two passes earlier.
    if (k < 2) r_renderer.fillBuffer(*destination, transparent);
    drawn = p_draw(k, *destination, previous, previousName);
    previous = destination->gpuTexture();
    previousName = k % 2 == 0 ? "cache" : "buffer:1";
  }
  SmartReference<BufferPool::Buffer> result = drawn ? slots[(p_count - 1) % 2] : nullptr;
  for (SmartReference<BufferPool::Buffer>& buffer : slots)
    if (buffer && buffer != result) r_renderer.recycleBuffer(buffer);
  return result;
}

int32_t clampNoiseScale(int32_t p_scale) { return std::clamp<int32_t>(p_scale, 1, kNoiseMaxScale); }

// Replaces infinities as well as NaN.
float finiteOr(float p_value, float p_default) { return std::isfinite(p_value) ? p_value : p_default; }

// Having no project counts as having no meshes, so mathCachePass() then generates its own
// geometry.
bool projectHasNoMeshes(const LayerProject* p_project) {
  return !p_project || p_project->linkedMeshes.meshes.empty();
}

// The projection must be applied before compute is decided, because that decision reads the pass's
// projector. The pass can therefore come back without compute although p_compute asked for it.
LayerRenderPass mathCachePass(Effect3D& r_effect, const ChannelFormat& p_format, bool p_compute) {
  LayerRenderPass pass(0, p_format);
  pass.generateGeometry = projectHasNoMeshes(r_effect.getProject());
  pass.blendStage.blendMode = 4;
  applyPassProjection(pass, r_effect.projector);
  // A positional field over linked meshes is drawn from the meshes, which a dispatch cannot do.
  pass.compute = p_compute && !(pass.projector.positional() && !pass.generateGeometry);
  r_effect.bindPassInputs(pass);
  return pass;
}

void bindNoiseTexture(const char* p_name, const cpr::Texture* p_texture, const std::string& p_source) {
  cpr::Render::setTexture(p_name, p_texture);
  effectTextureNote(p_name, p_source);
}

const cpr::Texture* rendererWhiteTexture(const LayerRenderer& p_renderer) {
  return p_renderer.whiteTexture ? &p_renderer.whiteTexture->texture() : nullptr;
}

// Does nothing when the effect drew into its input, since that buffer is then the result. The
// recycling works on a copy, so the caller's reference stays as it was.
void recycleSpentBacking(LayerRenderer& r_renderer, const SmartReference<BufferPool::Buffer>& p_backing,
                         const SmartReference<BufferPool::Buffer>& p_target) {
  if (p_target != p_backing && p_backing) {
    SmartReference<BufferPool::Buffer> spent = p_backing;
    r_renderer.recycleBuffer(spent);
  }
}

const cpr::Texture* bufferTexture(const SmartReference<BufferPool::Buffer>& p_buffer) {
  return p_buffer ? p_buffer->gpuTexture() : nullptr;
}

// Captures the effect as a plain pointer, so the effect must outlive every control that holds the
// callback.
Function<void(Control*)> panelChangedCallback(Effect* p_effect) {
  return Function<void(Control*)>([p_effect](Control*) { p_effect->settingsChanged(); });
}

// Only the items the call appended are switched: with three items before, it starts at index 3.
// Null entries, which end a row, are skipped.
void addEnabledProjectionDrawer(Effect3D& r_effect, AutoWindow& r_outer, int p_allowedMethods, bool p_enabled) {
  const size_t before = r_outer.items.size();
  r_effect.addProjectionDrawer(&r_outer, p_allowedMethods);
  for (size_t i = before; i < r_outer.items.size(); ++i)
    if (r_outer.items[i]) r_outer.items[i]->setEnabled(p_enabled);
}

SmartReference<TextureResource> invertToggleImage(bool p_on) {
  return getTextureResource(p_on ? "data/gui/control/invert_on.tga" : "data/gui/control/invert_off.tga",
                            cpr::TextureDesc(), 0, false);
}

// The flag is bound by address, so r_on must be the effect's own member and not a temporary. It is
// const here, which leaves changing it to p_onClick.
void addInvertToggle(AutoWindow& r_window, const char* p_tooltipKey, const bool& r_on,
                     const Function<void(Button*)>& p_onClick) {
  SmartReference<ToggleButton> toggle(new ToggleButton);
  toggle->setCompact(true);
  toggle->setIcons(invertToggleImage(true), invertToggleImage(false));
  toggle->setOn(r_on);
  toggle->bindBool(&r_on);
  toggle->setTooltip(p_tooltipKey, false);
  toggle->clickCallback = p_onClick;
  r_window.add(SmartReference<Control>(toggle.get()));
}

// The slider and the box edit the same float and share one change callback. The range and exponent
// go to the slider alone, and an exponent of zero or below becomes 1. The row stays open for
// further controls.
void addExponentSlider(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                       float p_minimum, float p_maximum, float p_exponent, const Function<void(Control*)>& p_onChange) {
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
}

void addExponentSliderRow(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                          float p_minimum, float p_maximum, float p_exponent,
                          const Function<void(Control*)>& p_onChange) {
  addExponentSlider(r_window, p_label, p_tooltipKey, p_value, p_minimum, p_maximum, p_exponent, p_onChange);
  r_window.add(nullptr);
}

}  // namespace orvo
