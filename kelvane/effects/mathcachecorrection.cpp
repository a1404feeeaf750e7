// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "effects/mathcachecorrection.h"

#include "cpr/blendstate.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

cpr::BlendState& opaqueBlend() {
  static cpr::BlendState s_state;
  return s_state;
}

}  // namespace

// Whatever can fail is done before the shader, output and blend state are changed, so a false
// return leaves those three as they were. A later failure path would have to undo them itself.
bool drawMathCacheCorrection(const cpr::Texture& p_field, const cpr::Texture& p_blocks, cpr::Texture& r_target) {
  cpr::BlendState& opaque = opaqueBlend();
  if (!opaque.valid() && !opaque.create(cpr::BlendStateDesc())) return false;
  // Held only for the call, as the block compressor holds its programs, so that nothing of it
  // outlives the device.
  SmartReference<ShaderResource> program =
      getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/layer/mathcachecorrection.frag");
  if (!program || !program->waitForShader() || !program->shader().valid(false)) return false;
  cpr::RenderStateScope scope(false);
  cpr::Output output;
  if (!output.createFromTexture(&r_target, nullptr)) return false;
  cpr::Shader* previous = cpr::Render::getShader();
  cpr::Render::pushBlendState(&opaque);
  cpr::Render::setOutput(&output);
  cpr::Render::setShader(&program->shader());
  cpr::Render::setTexture("tField", &p_field);
  cpr::Render::setTexture("tBlocks", &p_blocks);
  cpr::Render::setFloat("uCorrectionBias", kMathCacheCorrectionBias);
  // The scale is 1 / 0.25 = 4. A correction of 0.05 is stored as 0.5 + 0.05 x 4 = 0.7 and decodes
  // as (0.7 - 0.5) x 0.25 = 0.05; green from 0 to 1 therefore covers corrections from -0.125 to
  // 0.125.
  cpr::Render::setFloat("uCorrectionScale", 1.0f / kMathCacheCorrectionRange);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  // Six vertices make two triangles; with no vertex layout set, they take nothing from a vertex
  // buffer.
  cpr::Render::draw(6);
  cpr::Render::setShader(previous);
  cpr::Render::setOutput(nullptr);
  cpr::Render::popBlendState();
  return true;
}

}  // namespace orvo
