// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PLACEHOLDER for the frame pipeline until it lands: no frame is drawn.
#include "render/scene/scenerender.h"

#include "render/scenerenderoptions.h"

namespace orvo {

void SceneRender::renderFrame(SceneRenderOptions, Scene&) {}

}  // namespace orvo
