// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What material shaders take from the ray tracer. Stand-in until the trace backends are built:
// the defines of the tracer (only the radiance-texture switch, off while there is no backend)
// and the binding of its per-frame resources (nothing to bind without a backend).
//
// Main thread only.
#pragma once

namespace orvo {

class SceneRenderContext;
struct ShaderDefines;

// Adds "RT_RADIANCE_TEXTURE" when the backend's radiance-texture setting is on.
void addRayTracingDefines(ShaderDefines& r_defines);
// The backend's radiance-texture setting (off by default).
void setRayTracingRadianceTexture(bool p_enabled);
// Binds the backend's per-frame resources for a draw.
void bindTraceFrameResources(SceneRenderContext& p_context);

}  // namespace orvo
