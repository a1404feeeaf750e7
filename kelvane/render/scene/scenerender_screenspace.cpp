// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PLACEHOLDER bodies of the screen-space passes (subsurface-scatter blur, screen-space
// reflections and their composite, diffuse bounce) until their shaders and passes land: the
// scatter and reflection-mask textures stay as the frame set them and nothing is drawn.
#include "render/scene/scenerender.h"

#include "render/scenerendercontext.h"

namespace orvo {

void SceneRender::renderScatter(Scene&, SceneRenderContext&) {}

void SceneRender::renderReflectionTrace(const SceneRenderOptions&, SceneRenderContext& r_context) {
  // Without a trace nothing is masked: every pixel takes its full reflection.
  r_context.reflectionMaskTexture = whiteTexture ? &whiteTexture->texture() : nullptr;
}

void SceneRender::renderReflectionComposite(const SceneRenderOptions&, SceneRenderContext&, cpr::Texture*,
                                            cpr::Output*, bool) {}

void SceneRender::renderDiffuseBounce(const SceneRenderOptions&, SceneRenderContext&, cpr::Texture*, cpr::Output*) {}

}  // namespace orvo
