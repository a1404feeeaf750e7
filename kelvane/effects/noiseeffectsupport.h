// What the noise effects (turbulence, Perlin, clouds, cell patterns) share, some of it with the
// tiles and checkered effects: the working scale of a projection mode, the reading of stored
// float fields, the math-cache pass and the multi-pass chains, the binding of textures to a pass
// with their record in the pass log, and the settings-panel rows they build.
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"
#include "core/smartreference.h"
#include "layers/bufferpool.h"

namespace cpr {
class Texture;
}

namespace orvo {

class AutoWindow;
class Button;
struct ChannelFormat;
class Control;
class Drawer;
class Effect;
class Effect3D;
struct GradientMap;
class LayerProject;
class LayerRenderPass;
class LayerRenderer;
class TextureResource;
class Window;

// The scale a pass runs at: the scale as it stands in UV, x 0.5 in Tri-Planar and x 0.25 in 3D
// and Planar.
float noiseWorkingScale(int32_t p_scale, int32_t p_mode);
// The Scale slider's top: a scale the panel sets is kept by a save and drawn as set.
constexpr int32_t kNoiseMaxScale = 10000;
// Scales below 1 read and draw as 1 (the field divides by them) and above the slider's top as
// its top (finer lattices only alias).
int32_t clampNoiseScale(int32_t p_scale);
// A stored float that is not finite reads as the default.
float finiteOr(float p_value, float p_default);
// True when the project links no meshes (the passes then draw their own geometry).
bool projectHasNoMeshes(const LayerProject* p_project);

// The pass of a math-cache draw in p_format: it replaces what it covers, runs on compute when
// p_compute (unless a positional projection draws it over the project's meshes), draws its own
// geometry when the project links no meshes and carries the effect's projection and inputs.
LayerRenderPass mathCachePass(Effect3D& r_effect, const ChannelFormat& p_format, bool p_compute);

// Binds a texture to the current shader and notes what it is in the pass log.
void bindNoiseTexture(const char* p_name, const cpr::Texture* p_texture, const std::string& p_source);
// The renderer's white texture (the first noise pass reads it).
const cpr::Texture* rendererWhiteTexture(const LayerRenderer& p_renderer);
// Gives the stage's backing back to the renderer when the effect drew into another buffer.
void recycleSpentBacking(LayerRenderer& r_renderer, const SmartReference<BufferPool::Buffer>& p_backing,
                         const SmartReference<BufferPool::Buffer>& p_target);
// The texture of a buffer, or null.
const cpr::Texture* bufferTexture(const SmartReference<BufferPool::Buffer>& p_buffer);

// Draws pass k of a chain into the destination, reading the input the pass before wrote (the
// white texture for the first) under the name it has in the pass log.
using NoisePassDraw =
    Function<bool(uint32_t p_pass, BufferPool::Buffer& r_destination, const cpr::Texture* p_input,
                  const std::string& p_inputName)>;
// Draws a chain of p_count passes (two or more): the last into r_target, the ones before into
// two buffers of p_bufferFormat by turns, which are given back afterwards. False when a buffer
// is missing or a pass fails (the chain stops there).
bool drawNoisePassChain(LayerRenderer& r_renderer, BufferPool::Buffer& r_target, const ChannelFormat& p_bufferFormat,
                        uint32_t p_count, const NoisePassDraw& p_draw);
// Draws a chain of p_count cache passes by turns into p_target and one more buffer of p_format
// (each of the two cleared before its first pass) and returns the one the last pass wrote; the
// other is given back. Null when a buffer is missing or a pass fails.
SmartReference<BufferPool::Buffer> drawNoiseCacheChain(LayerRenderer& r_renderer,
                                                       SmartReference<BufferPool::Buffer> p_target,
                                                       const ChannelFormat& p_format, uint32_t p_count,
                                                       const NoisePassDraw& p_draw);

// The settings panels' change callback: every channel's revision moves on and the effect's
// project is marked dirty.
Function<void(Control*)> panelChangedCallback(Effect* p_effect);
// The effect's projection drawer offering the methods of the bit set, at the end of r_outer,
// its controls enabled only when p_enabled.
void addEnabledProjectionDrawer(Effect3D& r_effect, AutoWindow& r_outer, int p_allowedMethods, bool p_enabled);

// The invert toggle's images.
SmartReference<TextureResource> invertToggleImage(bool p_on);
// The compact invert toggle, showing the flag r_on as it is (after a reset too), with the tooltip;
// p_onClick runs once the button has flipped its state and image, and writes the flag. The row is
// left open.
void addInvertToggle(AutoWindow& r_window, const char* p_tooltipKey, const bool& r_on,
                     const Function<void(Button*)>& p_onClick);
// A slider from p_minimum to p_maximum with the response exponent and a number box, both bound
// to the value, with the callback and the tooltip, left open for more controls on the row.
void addExponentSlider(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                       float p_minimum, float p_maximum, float p_exponent, const Function<void(Control*)>& p_onChange);
// The same slider and number box as one closed row.
void addExponentSliderRow(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                          float p_minimum, float p_maximum, float p_exponent,
                          const Function<void(Control*)>& p_onChange);

}  // namespace orvo
