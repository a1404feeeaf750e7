// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/scene/lensflarerenderer.h"

namespace orvo {

// Returns at once, reading no depth and leaving the bound output untouched.
void LensFlareRenderer::render(Scene&, const SceneRenderOptions&, cpr::Texture*) {}

}  // namespace orvo
