// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/lightbinding.h"

#include <algorithm>
#include <cstring>

#include "core/matrix.h"
#include "cpr/render.h"
#include "render/lightpacking.h"
#include "render/scenerendercontext.h"

namespace orvo {

void bindMaterialLights(SceneRenderContext& p_context, const float* p_space) {
  matrix space;
  std::memcpy(space.m, p_space, sizeof(space.m));
  const uint32_t shadows = uint32_t(std::max<int32_t>(p_context.shadowMaskLightCount, 0));
  bindLightUniforms(p_context.lights.data(), uint32_t(p_context.lights.size()), shadows, space,
                    p_context.sceneUnit);
}

void bindMaterialTraceLights(SceneRenderContext& p_context) {
  TraceLightUniforms uniforms;
  computeTraceLightUniforms(p_context.lights.data(), uint32_t(p_context.lights.size()), p_context.skyChooseWeight,
                            uniforms);
  if (p_context.lightBuffers) {
    setTraceLightUniforms(uniforms, p_context.lightBuffers);
    return;
  }
  // No light buffers from the renderer (a draw outside a frame): the counts and weights only;
  // the shader's buffer slots are reported and stood in for by the GPU library.
  cpr::Render::setInt("uLightCountTotal", uniforms.countTotal);
  cpr::Render::setInt("uLightCountPoint", uniforms.countPoint);
  cpr::Render::setVec2Array("uLightChoosePDF", uniforms.choosePDF, 1);
  cpr::Render::setInt2Array("uLightAreaMask", uniforms.areaMask, 1);
}

}  // namespace orvo
