// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/scene/depthoffieldrenderer.h"

namespace orvo {

// Accepts the lens blur call and returns at once, so neither output is bound or written here.
void DepthOfFieldRenderer::render(Scene&, const SceneRenderOptions&, cpr::Texture*, cpr::Texture*, cpr::Output*,
                                  cpr::Texture*, cpr::Output*, float) {}

}  // namespace orvo
