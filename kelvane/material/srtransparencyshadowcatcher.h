// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SRTransparencyShadowCatcher ("_ShadowCatcher", made by code for the shadow-catcher object):
// dithered alpha, a fade-out with the distance from the object's centre ("Fadeout Radius",
// "Fadeout Falloff") and a multiplicative blend, so the surface darkens what lies behind it by
// its shadow. It blends with the multiply state in the light pass and writes no colour in the
// shadow-map pass and (unless render view mode 5) in the component view; each state pushed by
// bindUniforms is popped by afterDraw of the same pass. Drawn last (order 2).
//
// Main thread only.
#pragma once

#include "cpr/blendstate.h"
#include "material/srtransparencydither.h"

namespace orvo {

class SceneObject;

class SRTransparencyShadowCatcher : public SRTransparencyDither {
 public:
  explicit SRTransparencyShadowCatcher(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  void afterDraw(uint32_t p_pass) override;
  int32_t getDrawOrder() const override { return 2; }
  int32_t getDrawFlags() const override { return isTransparent() ? 1 : 0; }
  int8_t getAlphaMode() const override { return isTransparent() ? 2 : 0; }
  uint32_t traceFeatureFlags() const override { return isTransparent() ? 1 : 0; }
  SmartReference<ShaderResource> getRenderShader() override;

  bool fadeout = true;
  float fadeoutRadius = 1.0f;
  float fadeoutFalloff = 1.0f;
  // The shadow-catcher object whose private material holds this subroutine (not owning; the
  // object clears it when it goes away). Null in materials made from text alone.
  SceneObject* owner = nullptr;

  const cpr::BlendState& multiplyState() const { return m_multiply; }
  const cpr::BlendState& maskOffState() const { return m_maskOff; }

 private:
  bool isTransparent() const { return hasAlphaMap() || fadeout || alpha < 1.0f; }

  cpr::BlendState m_multiply;
  cpr::BlendState m_maskOff;
};

}  // namespace orvo
