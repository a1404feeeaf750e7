// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The lights of a draw as the merge subroutine binds them. Stand-in until the light packing is
// built: the light and shadow counts only (the packed light records come with it).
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
