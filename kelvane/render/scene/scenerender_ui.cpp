// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PLACEHOLDER bodies of the scene UI passes and the upscale step until they land: nothing is
// drawn over the frame and nothing is upscaled.
#include "render/scene/scenerender.h"

namespace orvo {

void SceneRender::renderUI(const SceneRenderOptions&, const VPDrawRecord&, VPGuide*) {}

void SceneRender::renderUIOverlay(const SceneRenderOptions&, const VPDrawRecord&) {}

void SceneRender::upscale(const SceneRenderOptions&) {}

}  // namespace orvo
