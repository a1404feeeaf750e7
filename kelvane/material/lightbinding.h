// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The lights of a draw as the merge subroutine binds them: the context's lights through the
// scene's light packing (raster uniforms, ray-tracing uniforms and the renderer's light buffers).
//
// Main thread only.
#pragma once

namespace orvo {

class SceneRenderContext;

// The raster light uniforms of the context's lights in the light space given by p_space.
void bindMaterialLights(SceneRenderContext& p_context, const float* p_space);
// The ray-tracing light uniforms and buffers of the context's lights.
void bindMaterialTraceLights(SceneRenderContext& p_context);

}  // namespace orvo
