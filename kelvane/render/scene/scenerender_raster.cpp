// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PLACEHOLDER for the raster passes until they land: they draw nothing.
#include "render/scene/scenerender.h"

namespace orvo {

void SceneRender::renderPrepass(const SceneRenderOptions&, Scene&, SceneRenderContext&) {}
void SceneRender::renderLighting(const SceneRenderOptions&, Scene&, SceneRenderContext&) {}
void SceneRender::drawLitMeshes(const SceneRenderOptions&, SceneRenderContext&, bool) {}
void SceneRender::renderOcclusion(const SceneRenderOptions&, SceneRenderContext&) {}
void SceneRender::renderWireframe(const SceneRenderOptions&, Scene&, SceneRenderContext&) {}

}  // namespace orvo
