// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// DepthOfFieldRenderer: blurs a finished raster frame by each pixel's distance from the focus
// plane, as a thin lens on a 35 mm camera would, with bokeh shaped by the aperture texture.
//
// The lens: a sensor 24 mm high, the focal length that gives the vertical field of view on
// it, the f-number and the focus distance of the render options, all in scene units through
// the scene's length unit. A pixel at distance d gets the signed circle of confusion
// c = K (1 - s / d), K = f^2 / ((f - s) N): negative behind the focus plane, positive in front.
//
//   alpha copy  (alpha call only) the frame's alpha into the red channel of the copy target
//   prepass     half-resolution colour and circle of confusion          -> lowResColor
//   splat       every half-resolution pixel as an aperture-shaped sprite of its circle,
//               far pixels into farLayer, near pixels into nearLayer (additive)
//   composite   full resolution: the layers blended over the sharp frame by the pixel's own
//               circle and the near layer's coverage (colour call: RGB only; alpha call: A)
//
// Sprites come from a geometry shader (one point per 4 x 4 block, 16 sprites each) when the
// device has geometry shaders, else from the vertex shader (six vertices per sprite).
// Circles are clamped to the sensor height, so a focus at the focal length (infinite K) or an
// f-number of 0 blurs to at most the whole frame and never writes a non-number.
// Does not: sort sprites by depth within a layer, or blur across tiles of a tiled render.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/sampler.h"
#include "cpr/texture.h"
#include "resource/textureresource.h"

namespace orvo {

class Scene;
class ShaderResource;
struct SceneRenderOptions;

// The lens of one frame, in scene units.
struct DepthOfFieldLens {
  float millimetre = 0.0f;    // one millimetre in scene units
  float focalLength = 0.0f;   // f
  float focus = 0.0f;         // s
  float K = 0.0f;             // f^2 / ((f - s) N); infinite when s = f
  float inverseK = 0.0f;      // 1 / K (0 when K is infinite)
  float sensorHeight = 0.0f;  // S = 24 mm

  // The signed circle of confusion on the sensor of a point at distance p_distance (0: nothing
  // there, the far end), clamped to +-S; what the shaders compute.
  float circleOfConfusion(float p_distance) const;
};

// The lens of p_options for a scene whose length unit has index p_unitIndex (0 mm, 1 cm, 2 m,
// 3 km, 4 inch, 5 foot, 6 yard, 7 mile; others count as metres).
DepthOfFieldLens depthOfFieldLens(const SceneRenderOptions& p_options, int32_t p_unitIndex);
// How the shaders turn the stored distance from the eye into the distance the lens focuses
// at, for a frame of p_width x p_height: a perspective view uses it as is (r_depth.x = 0); an
// orthographic one takes the depth along the view axis from the camera's plane, since its eye
// may stand eyePullBack behind the camera and every pixel looks straight down the axis:
// r_unproject maps a texture coordinate to view-space x and y, r_depth = (1, eyePullBack,
// 1 / p_width, 1 / p_height). Borrows the matrix stacks (main thread).
void depthOfFieldOrthoDepth(const SceneRenderOptions& p_options, uint32_t p_width, uint32_t p_height,
                            float (&r_unproject)[4], float (&r_depth)[4]);
// The half-resolution layer size of a frame: ((W + 7) >> 1) with the low two bits cleared.
uint32_t depthOfFieldLayerSize(uint32_t p_frameSize);

class DepthOfFieldRenderer {
 public:
  // p_vertexSprites forces the vertex-shader sprites even on devices with geometry shaders.
  explicit DepthOfFieldRenderer(bool p_vertexSprites = false);
  ~DepthOfFieldRenderer();
  DepthOfFieldRenderer(const DepthOfFieldRenderer&) = delete;
  DepthOfFieldRenderer& operator=(const DepthOfFieldRenderer&) = delete;

  // Depth of field mode 1, or 2 while ray tracing is off (the ray tracer blurs by itself).
  static bool isEnabled(const SceneRenderOptions& p_options);

  // Blends the defocused image of p_color (with p_depth, the prepass's view distances) into
  // p_output. The alpha call gives the colour-copy texture and its output as p_extraColor and
  // p_extraOutput and works on the alpha channel alone; the colour call leaves alpha as it is.
  // p_frameScale is the options' frameScaleY. Nothing happens unless isEnabled.
  void render(Scene& p_scene, const SceneRenderOptions& p_options, cpr::Texture* p_color, cpr::Texture* p_depth,
              cpr::Output* p_output, cpr::Texture* p_extraColor, cpr::Output* p_extraOutput, float p_frameScale);

  bool vertexSprites() const { return m_vertexSprites; }
  const cpr::Texture& lowResColor() const { return m_lowResColor; }
  const cpr::Texture& farLayer() const { return m_farLayer; }
  const cpr::Texture& nearLayer() const { return m_nearLayer; }

 private:
  bool prepareLayers(uint32_t p_width, uint32_t p_height);
  const cpr::Texture* apertureTexture(const SceneRenderOptions& p_options);
  void splat(const SceneRenderOptions& p_options, const float (&p_bokeh)[2], uint32_t p_lw, uint32_t p_lh);

  bool m_vertexSprites = false;
  SmartReference<ShaderResource> m_prepassShader;
  SmartReference<ShaderResource> m_prepassAlphaShader;
  SmartReference<ShaderResource> m_bokehShader;
  SmartReference<ShaderResource> m_compositeShader;
  SmartReference<ShaderResource> m_compositeAlphaShader;
  SmartReference<ShaderResource> m_copyAlphaShader;
  cpr::Texture m_lowResColor;
  cpr::Texture m_farLayer;
  cpr::Texture m_nearLayer;
  cpr::Output m_lowResOutput;
  cpr::Output m_farOutput;
  cpr::Output m_nearOutput;
  cpr::Sampler m_compositeSampler;
  cpr::BlendState m_splatBlend;
  cpr::BlendState m_copyAlphaBlend;
  cpr::BlendState m_alphaCompositeBlend;
  cpr::BlendState m_compositeBlend;
  cpr::DepthStencilState m_depthState;
  // The analytic round aperture, loaded when the options carry no aperture texture.
  ApertureTexture m_defaultAperture{nullptr};
};

}  // namespace orvo
