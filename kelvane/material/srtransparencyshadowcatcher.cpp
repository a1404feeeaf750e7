// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srtransparencyshadowcatcher.h"

#include <limits>

#include "cpr/render.h"
#include "render/scenerendercontext.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

// Extends dithered transparency with a distance fade and with blend states that are pushed while
// uniforms are bound and popped after the draw. Passes 3, 5 and 13 push exactly one state each, so
// every bindUniforms for them needs its afterDraw before other drawing relies on the blend stack.
// The coverage pass, 14, takes the fade values but pushes nothing, so it needs no afterDraw.
bool isFadePass(uint32_t p_pass) {
  return p_pass == 1 || p_pass == 2 || p_pass == 3 || p_pass == 11 || p_pass == 13 || p_pass == 14;
}

}  // namespace

SRTransparencyShadowCatcher::SRTransparencyShadowCatcher(const SubroutinePlacement& p_placement)
    : SRTransparencyDither(p_placement) {
  addLaidOut(makeReference<MatFieldBool>("Fadeout", &fadeout, ""), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Fadeout Radius", &fadeoutRadius, "", 0.0f, 1.0f, 1.0f), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Fadeout Falloff", &fadeoutFalloff, "", 0.0f, 1.0f, 1.0f), "1010");
  cpr::BlendStateDesc multiply;
  multiply.blendEnable = 1;
  // The colour result is source x 0 + destination x source: a shadow value of 0.5 over a backdrop
  // of 0.8 leaves 0.4, and a value of 1 leaves the backdrop unchanged.
  multiply.srcColor = cpr::BLEND_ZERO;
  multiply.dstColor = cpr::BLEND_SRC_COLOR;
  // The shadow's coverage over what lies behind: an opaque backdrop stays opaque.
  multiply.srcAlpha = cpr::BLEND_ONE;
  // A coverage of 0.3 over an alpha of 1 gives 0.3 + 1 x 0.7 = 1.
  multiply.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  multiply.blendOpColor = multiply.blendOpAlpha = cpr::BLEND_OP_ADD;
  multiply.writeMask = cpr::COLOR_WRITE_ALL;
  m_multiply.create(multiply);
  cpr::BlendStateDesc maskOff;
  maskOff.writeMask = 0;
  m_maskOff.create(maskOff);
}

void SRTransparencyShadowCatcher::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass == 1 || p_pass == 2 || p_pass == 3 || p_pass == 11 || p_pass == 13) {
    r_defines.groups.push_back({"transparency/shadowCatcher", {}});
    r_defines.addDefine({"TransparencyDitherNoAlphaBase", "", ""});
  }
  SRTransparencyDither::addShaderSources(p_pass, r_defines);
}

void SRTransparencyShadowCatcher::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRTransparencyDither::bindUniforms(p_pass, p_context);
  if (isFadePass(p_pass)) {
    // The shader gets the reciprocal of the radius: 0.5 becomes 2. Radius 0 becomes infinity
    // without a division by zero. A real reciprocal is never negative, so -1 is free to stand for
    // a fade that is switched off.
    float r = fadeoutRadius > 0.0f ? 1.0f / fadeoutRadius : std::numeric_limits<float>::infinity();
    if (!fadeout) r = -1.0f;
    const float fade[2] = {r, fadeoutFalloff};
    cpr::Render::setVec2Array("uShadowCatcherFadeParams", fade, 1);
  }
  if (p_pass == 3) {
    cpr::Render::pushBlendState(&m_multiply);
  } else if (p_pass == 5) {
    cpr::Render::pushBlendState(&m_maskOff);
  } else if (p_pass == 13) {
    const bool componentColors = p_context.options && p_context.options->viewMode == 5;
    // In view mode 5 a null state is still pushed, because afterDraw pops for pass 13 without
    // knowing the view mode.
    cpr::Render::pushBlendState(componentColors ? nullptr : &m_maskOff);
  }
}

void SRTransparencyShadowCatcher::afterDraw(uint32_t p_pass) {
  // These passes must stay the same as those that push in bindUniforms, or the blend stack goes
  // out of balance.
  if (p_pass == 3 || p_pass == 5 || p_pass == 13) cpr::Render::popBlendState();
}

SmartReference<ShaderResource> SRTransparencyShadowCatcher::getRenderShader() {
  return renderShaderOf("data/shader/mat/transparency/shadowCatcherRender.frag");
}

}  // namespace orvo
