// What the noise effects (turbulence, Voronoi, cellular) share: the working scale of a
// projection mode, the reading of stored float fields, the binding of textures to a pass with
// their record in the pass log, and the settings-panel rows they build.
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
class Control;
class Drawer;
struct GradientMap;
class LayerProject;
class LayerRenderer;
class TextureResource;
class Window;

// The scale a pass runs at: the scale as it stands in UV, x 0.5 in Tri-Planar and x 0.25 in 3D
// and Planar.
float noiseWorkingScale(int32_t p_scale, int32_t p_mode);
// Stored scales below 1 read as 1 (the field divides by them) and above 4096 as 4096 (finer
// lattices only alias).
int32_t clampNoiseScale(int32_t p_scale);
// A stored float that is not finite reads as the default.
float finiteOr(float p_value, float p_default);
// True when the project links no meshes (the passes then draw their own geometry).
bool projectHasNoMeshes(const LayerProject* p_project);

// Binds a texture to the current shader and notes what it is in the pass log.
void bindNoiseTexture(const char* p_name, const cpr::Texture* p_texture, const std::string& p_source);
// The renderer's white texture (the first noise pass reads it).
const cpr::Texture* rendererWhiteTexture(const LayerRenderer& p_renderer);
// The texture of a buffer, or null.
const cpr::Texture* bufferTexture(const SmartReference<BufferPool::Buffer>& p_buffer);

// The invert toggle's images.
SmartReference<TextureResource> invertToggleImage(bool p_on);
// One row: a slider from p_minimum to p_maximum with the response exponent and a number box,
// both bound to the value, with the callback and the tooltip.
void addExponentSliderRow(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                          float p_minimum, float p_maximum, float p_exponent,
                          const Function<void(Control*)>& p_onChange);

}  // namespace orvo
