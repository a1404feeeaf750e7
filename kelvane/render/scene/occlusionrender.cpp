// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/scene/occlusionrender.h"

namespace orvo {

// Empty bodies for the occlusion steps: no shader is built, no key byte is read and the context's
// occlusionTexture keeps the value it had.
void OcclusionRender::buildTraceShaders(TraceBackend*, const uint8_t*) {}
void OcclusionRender::renderRayTraced(const SceneRenderOptions&, SceneRenderContext&, bool) {}
void OcclusionRender::filter(const SceneRenderOptions&, SceneRenderContext&) {}
void OcclusionRender::renderScreenSpace(const SceneRenderOptions&, SceneRenderContext&) {}

}  // namespace orvo
