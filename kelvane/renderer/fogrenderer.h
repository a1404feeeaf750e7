// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FogRenderer: the scene's fog over a finished frame. For every fog record it draws one
// full-screen pass lit by the sky's spherical harmonics and one full-screen pass per light of
// the frame, each blended over the main colour with the premultiplied "over" operator. The fog
// shader rebuilds each pixel's position from the prepass distance, integrates the record's
// falloff along the view ray (opacity x (1 - e^(-d/distance)), x min(1, d/distance), or
// x (1 - 1/(1 + d/distance)^2)) and lights it with the sky (ambient pass, which covers) or with
// one light and its simple shadow layer (light passes, which only add).
//
// FogPassUniforms is the CPU record of one pass's values, so that tools and tests read
// exactly what is set. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "resource/shaderresource.h"

namespace orvo {

class Fog;
class Light;
class Scene;
class SceneRenderContext;
struct SubMeshDrawItem;

// "uCylinder": the centre of the mesh draw entries' world box and its squared half diagonal;
// all zeros without entries (the empty box has no centre).
void fogCylinder(const std::vector<SubMeshDrawItem*>& p_items, float (&r_cylinder)[4]);

// "uInvRadius" of a light: 1 / R with R = sqrt(brightness / (8/255)) metres in scene units; 0
// for a light without brightness (its pass is skipped).
double fogInverseRadius(const Light& p_light, int32_t p_sceneUnit);

// "uDitherOffset" of the frame's random value: the top 16 bits of one step of the
// 214013 / 2531011 generator over 65536.
float fogDitherOffset(uint32_t p_frameRandom);

// Index into the six light shaders (directional, spot, omni; each unshadowed then shadowed).
int fogLightShaderIndex(int32_t p_lightType, bool p_shadowed);

// Whether the pass of light p_index uses the shadowed variant: not ray traced, the light casts
// shadows and it owns one of the frame's shadow layers (the frame backing keeps 32).
bool fogLightShadowed(const Light& p_light, uint32_t p_index, uint32_t p_shadowLayers, bool p_rayTracing);

// The sky lighting the fog receives: coefficient 0 as it is, band 1 x (1 - dispersion), band 2
// x (1 - dispersion^2), then premultiplied by the basis constants with the sky brightness.
void fogLightSphere(const float (&p_coefficients)[9][4], float p_dispersion, float p_skyBrightness,
                    float (&r_sphere)[9][4]);

class FogRenderer {
 public:
  FogRenderer();
  ~FogRenderer();
  FogRenderer(const FogRenderer&) = delete;
  FogRenderer& operator=(const FogRenderer&) = delete;

  // Draws the fog of every record into the frame backing's main colour (only in the full and
  // draft quality views).
  void render(SceneRenderContext& r_context, Scene& p_scene);

  // Passes drawn by the last render (ambient and light passes of every record).
  uint32_t lastPassCount() const { return m_passCount; }

 private:
  SmartReference<ShaderResource> m_ambientShader;
  SmartReference<ShaderResource> m_lightShaders[6];
  cpr::DepthStencilState m_depthState;
  cpr::BlendState m_blendState;
  uint32_t m_passCount = 0;
};

}  // namespace orvo
