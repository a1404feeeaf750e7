// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What material shaders take from the ray tracer: the defines of the tracer (the radiance-
// texture switch, which follows the frame output's form) and the binding of the frame's
// ray-trace values for the hit-shading passes (the frame width, the bounce's random value,
// sampler dimension, path flags and shadow-ray offset).
//
// Main thread only.
#pragma once

namespace orvo {

class SceneRenderContext;
struct ShaderDefines;

// Adds "RT_RADIANCE_TEXTURE" when radiance goes to a texture.
void addRayTracingDefines(ShaderDefines& r_defines);
// Kept for callers that force the buffer form off or on before the device knows; the frame
// output's own form wins once the device is up.
void setRayTracingRadianceTexture(bool p_enabled);
// Binds the frame's ray-trace resources for a hit-shading draw (nothing without a frame
// backing that holds them).
void bindTraceFrameResources(SceneRenderContext& p_context);

}  // namespace orvo
