// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/lightbinding.h"

#include <algorithm>

#include "material/scenerendercontext.h"
#include "cpr/render.h"

namespace orvo {

void bindMaterialLights(SceneRenderContext& p_context, const float*) {
  const int32_t count = std::min<int32_t>(int32_t(p_context.lights.size()), 64);
  cpr::Render::setInt("uLightCount", count);
  cpr::Render::setInt("uLightShadowCount", std::clamp<int32_t>(p_context.shadowLightCount, 0, 32));
}

void bindMaterialTraceLights(SceneRenderContext& p_context) {
  const int32_t count = std::min<int32_t>(int32_t(p_context.lights.size()), 64);
  cpr::Render::setInt("uLightCountTotal", count);
}

}  // namespace orvo
