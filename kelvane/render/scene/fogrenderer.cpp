// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/scene/fogrenderer.h"

namespace orvo {

void FogRenderer::render(SceneRenderContext&, Scene&) {}

}  // namespace orvo
