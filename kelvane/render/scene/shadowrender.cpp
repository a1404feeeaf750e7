// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/scene/shadowrender.h"

#include "cpr/render.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"

namespace orvo {

namespace {
// The smallest shadow map the frame backing makes: the stand-in draws none into it.
constexpr unsigned kStandInShadowMapSize = 16;
}  // namespace

void ShadowRender::render(const SceneRenderOptions&, Scene&, SceneRenderContext& r_context, FrameBacking& r_backing) {
  if (r_context.shadowMaskLightCount == 0) return;
  if (!r_backing.allocateShadowTargets(kStandInShadowMapSize, r_context.shadowMaskLightCount)) return;
  cpr::Output* previous = cpr::Render::getOutput();
  for (cpr::Output& layer : r_backing.shadowTextureOutputs) {
    if (!layer.valid()) continue;
    cpr::Render::setOutput(&layer);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0);
  }
  cpr::Render::setOutput(previous);
}

}  // namespace orvo
