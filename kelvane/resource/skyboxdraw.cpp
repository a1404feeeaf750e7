// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Sky uniforms for the renderers, the tracers and the shadow catcher, and drawing the sky
// behind a scene.
#include <cmath>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "resource/skyboxresource.h"

namespace orvo {

namespace {

// 32 points on a disc of radius p_blur (sqrt spacing, golden-angle-like turns), two per float4.
// A blur typed below 0 (or NaN) is no blur: its kernel would be the mirrored kernel of a real
// blur, and its level the logarithm of a negative number.
float blurAmount(float p_blur) { return p_blur > 0.0f ? p_blur : 0.0f; }

// Fills 64 floats, which callers upload as 16 float4. The square root spreads the points evenly
// over the disc's area: point 0 sits at the centre and point 31 at the full radius, with about
// 0.963 radians between neighbours. No blur puts all points at the centre.
void sampleKernel(float p_blur, float* r_kernel) {
  for (int k = 0; k < 32; ++k) {
    const float e = float(k) / 31.0f;
    const float radius = std::sqrt(e) * blurAmount(p_blur);
    const float angle = e * 29.84513f;
    r_kernel[k * 2 + 0] = radius * std::cos(angle);
    r_kernel[k * 2 + 1] = radius * std::sin(angle);
  }
}

// Adding 1 makes no blur level 0 and keeps the logarithm from going below it; a blur of 0.5 gives
// log2(65), about 6.02.
float sampleLevel(float p_blur) { return std::log2(blurAmount(p_blur) * 128.0f + 1.0f); }

// The pointer is borrowed: it is good only while the resource behind the reference lives.
const cpr::Texture* textureOf(const SmartReference<TextureResource>& p_texture) {
  return p_texture ? &p_texture->texture() : nullptr;
}

}  // namespace

// Unlike the functions below, this leaves backgroundBrightness out of the product, so a caller
// that wants it must put it into p_multiplier.
void SkyBoxResource::setSkyUniforms(bool p_background, float p_multiplier) const {
  cpr::Render::setTexture("tSkyTexture", textureOf(p_background ? backgroundTexture : reflectionTexture));
  cpr::Render::setFloat("uSkyBrightness", p_multiplier * brightness);
  cpr::Render::setMatrix("uWorldToSkyTransform", worldToSky);
  cpr::Render::setMatrix("uSkyToWorldTransform", skyToWorld);
}

void SkyBoxResource::setImportanceUniforms() const {
  // Set even when there is no map, so that a map of another sky is not left in place; the size
  // uniforms then keep their old values.
  cpr::Render::setTexture("tSkyImportanceMap", textureOf(importanceTexture));
  if (!importanceTexture) return;
  const cpr::TextureDesc& desc = importanceTexture->desc();
  const float w = float(desc.width), h = float(desc.height);
  const float dimensions[4] = {w, h, 1.0f / w, 1.0f / h};
  // A map of 2048 x 1024 gives (2048, 1024, 1/2048, 1/1024), so the shader gets the texel size
  // without dividing.
  cpr::Render::setVec4Array("uSkyImportanceMapDimensions", dimensions, 1);
  cpr::Render::setInt("uSkyImportanceMapMaxLevel", int32_t(desc.mipLevels) - 1);
}

// Sets only what the chosen mode uses. Uniforms of the other modes keep their earlier values, and
// a mode outside the three cases changes nothing.
void SkyBoxResource::setTraceUniforms(const SkyModeSettings& p_settings) {
  const float f = backgroundBrightness * p_settings.brightness * brightness;
  switch (p_settings.mode) {
    case SKY_DRAW_SHARP:
    case SKY_DRAW_FILTERED:
      cpr::Render::setTexture("tSkyTexture",
                              textureOf(p_settings.mode == SKY_DRAW_SHARP ? backgroundTexture : reflectionTexture));
      cpr::Render::setFloat("uSkyBrightness", f);
      cpr::Render::setMatrix("uWorldToSkyTransform", worldToSky);
      cpr::Render::setMatrix("uSkyToWorldTransform", skyToWorld);
      if (p_settings.mode == SKY_DRAW_FILTERED) {
        float kernel[64];
        sampleKernel(p_settings.blur, kernel);
        cpr::Render::setVec4Array("uSkySampleKernel", kernel, 16);
        cpr::Render::setFloat("uSkySampleLod", sampleLevel(p_settings.blur));
      }
      break;
    case SKY_DRAW_SPHERICAL_HARMONICS:
      cpr::Render::setMatrix("uWorldToSkyTransform", worldToSky);
      // This mode sets no brightness uniform: the factor is multiplied into the three colour
      // channels of the nine coefficients instead.
      cpr::Render::setVec4Array("uSkyCoefficients", backgroundCoefficients.premultiplyBasis(f, f, f, 1.0f), 9);
      break;
    default:
      break;
  }
}

// The catcher has its own uniform names, so its sky can be set beside that of setTraceUniforms
// without either overwriting the other.
void SkyBoxResource::setShadowCatcherUniforms(const SkyModeSettings& p_settings) {
  const float f = backgroundBrightness * p_settings.brightness * brightness;
  if (p_settings.mode == SKY_DRAW_FILTERED) {
    float kernel[64];
    sampleKernel(p_settings.blur, kernel);
    cpr::Render::setVec4Array("uShadowCatcherSkySampleKernel", kernel, 16);
    cpr::Render::setFloat("uShadowCatcherSkySampleLod", sampleLevel(p_settings.blur));
  } else if (p_settings.mode == SKY_DRAW_SPHERICAL_HARMONICS) {
    cpr::Render::setVec4Array("uShadowCatcherSkyCoefficients", backgroundCoefficients.premultiplyBasis(f, f, f, 1.0f),
                              9);
  }
  // From here on the uniforms are set in every mode. Spherical harmonics thus gets the brightness
  // both here and inside its coefficients, and the reflection texture as well.
  cpr::Render::setFloat("uShadowCatcherSkyBrightness", f);
  cpr::Render::setTexture("tShadowCatcherSkyTexture",
                          textureOf(p_settings.mode == SKY_DRAW_SHARP ? backgroundTexture : reflectionTexture));
  float viewToSky[16];
  // Joins view to world and world to sky in one matrix. It is taken from the current view, so
  // these uniforms must be set again after the camera moves.
  cpr::Mat::multiplyUnaligned(worldToSky, cpr::Mat::getInverseView(), viewToSky);
  cpr::Render::setMatrix("uShadowCatcherViewToSkyTransform", viewToSky);
  cpr::Render::setMatrix("uShadowCatcherViewMatrix", cpr::Mat::getTop(cpr::Mat::VIEW));
}

void SkyBoxResource::draw(const SkyModeSettings& p_settings) {
  const uint32_t mode = p_settings.mode;
  // The mode indexes the shader and parameter tables further down, so values outside the three
  // drawing modes have to stop here.
  if (mode < SKY_DRAW_SHARP || mode > SKY_DRAW_SPHERICAL_HARMONICS) return;
  float kernel[64];
  const cpr::Texture* texture = textureOf(mode == SKY_DRAW_FILTERED ? reflectionTexture : backgroundTexture);
  // The blurred mode draws its pre-blurred background as a sharp sky when it can be made.
  uint32_t shaderMode = mode;
  if (mode == SKY_DRAW_FILTERED) {
    sampleKernel(p_settings.blur, kernel);
    // Runs before selectShader, which makes the sky's program current for the draw. On null, the
    // filtered program stays chosen and samples the reflection texture with the kernel computed
    // above.
    if (const cpr::Texture* blurred =
            filter.blurredBackground(reflectionTexture, p_settings.blur, kernel, sampleLevel(p_settings.blur))) {
      shaderMode = SKY_DRAW_SHARP;
      texture = blurred;
    }
  }
  if (!selectShader(shaderMode)) return;
  // Indices belong to one program, so they are looked up by shaderMode, not mode: a blurred sky
  // drawn from its pre-blurred texture needs those of the sharp program. selectShader fills them
  // on first use, so this row must not be read before it succeeds.
  const uint16_t* index = parameterIndices[shaderMode];
  const float multiplier = backgroundBrightness * brightness * p_settings.brightness;
  cpr::Render::setMatrixAt(index[SKY_PARAM_LIGHT_MATRIX], worldToSky);
  cpr::Render::setMatrixAt(index[SKY_PARAM_INVERSE_PROJECTION], cpr::Mat::getInverseProjection());
  cpr::Render::setMatrixAt(index[SKY_PARAM_INVERSE_VIEW], cpr::Mat::getInverseView());
  cpr::Render::setTextureAt(index[SKY_PARAM_TEXTURE], texture);
  cpr::Render::setFloatAt(index[SKY_PARAM_BRIGHTNESS], multiplier);
  if (shaderMode == SKY_DRAW_SPHERICAL_HARMONICS) {
    cpr::Render::setVec4ArrayAt(index[SKY_PARAM_COEFFICIENTS],
                                backgroundCoefficients.premultiplyBasis(multiplier, multiplier, multiplier, 1.0f), 9);
    // Set by name because it is not among the parameters that selectShader looks up.
    cpr::Render::setInt("uDither", p_settings.dither);
    dither.bind({1.0f / 256.0f, 1.0f / 256.0f, 1.0f / 256.0f});
  }
  // True only when no pre-blurred background could be had, and then the kernel has been filled; in
  // the other modes it is uninitialised and must not be uploaded.
  if (shaderMode == SKY_DRAW_FILTERED) {
    cpr::Render::setVec4ArrayAt(index[SKY_PARAM_SAMPLE_KERNEL], kernel, 16);
    cpr::Render::setFloatAt(index[SKY_PARAM_SAMPLE_LOD], sampleLevel(p_settings.blur));
  }
  // This state neither tests nor writes depth, so the quad covers whatever is already in the
  // output and leaves the depth buffer alone: draw the sky before the scene. The pop below
  // restores the caller's state.
  cpr::Render::pushDepthStencilState(&depthStencilState);
  cpr::Render::setVertexLayout(&vertexLayout);
  cpr::Render::draw(6);
  cpr::Render::popDepthStencilState();
}

}  // namespace orvo
