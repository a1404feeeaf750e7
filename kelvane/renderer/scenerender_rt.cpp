// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-IN for the ray-traced lighting pass until the ray tracer lands. It is never reached:
// without a trace backend the frame lights with the raster passes.
#include "renderer/scenerender.h"

namespace orvo {

void SceneRender::renderLightingRT(const SceneRenderOptions&, Scene&, SceneRenderContext&) {}

}  // namespace orvo
