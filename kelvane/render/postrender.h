// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PostRender: turns a finished high-dynamic-range frame into the displayed or saved picture
// with one PostEffect, in one full-screen pass of the post shader.
//
//   render(params, effect)
//     configure          switches -> key; post shader rebuilt only when the key changed (its
//                        compile is waited for where the main pass selects it)
//     clarity?           LocalLaplacianFilter rewrites the input in place
//     grain streams      dirt sprite shuffle (Mt19937), grain transform and dirt (GrainLcg)
//     region < 1?        plain copy of the input over the whole destination
//     renderBloom        two 256 x 256 blur passes (black texture when bloom is off)
//     main pass          uniforms, the centred region quad
//     dirt overlay       one instanced draw of up to 87 sprites
//
// The post shader ("data/shader/post/post2In.vert" + "post.frag") is specialised by subroutine
// groups (film grain, tone map, dither) and defines (SHARPEN, BLOOM, CURVES, DISTORTION,
// HIGHLIGHTS_SHADOWS) so that unused steps cost nothing. It samples the input (with lens
// distortion), sharpens, adds bloom x "uBloomColor", takes value x uScale + uBias, adjusts
// highlights, shadows and midtones, saturation about Rec. 709 luma, tone-maps, applies the
// curves at the linear value, then vignette, grain and dither, and writes linear colour.
// Input texels that are not finite count as 0, so that one NaN cannot spread through bloom.
//
// Does not: own its input or output, report errors (a shader that failed to compile draws
// nothing useful, a missing texture binds as none) or keep per-frame state beyond the
// configuration key and the dither counter. Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "render/filmgrainrandom.h"
#include "resource/dither.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/texture.h"
#include "cpr/vertexlayout.h"

namespace orvo {

class LocalLaplacianFilter;
class PostEffect;

struct PostRenderParams {
  // The frame to process; its width and height are the image size. Rewritten in place when
  // clarity is on, so it must then be usable as a render target and load/store image (without
  // both flags the clarity step is left out).
  cpr::Texture* input = nullptr;
  cpr::Output* output = nullptr;  // null: the display output
  // Destination in pixels: x, y, width, height (the dirt overlay's viewport and aspect).
  uint32_t rect[4] = {0, 0, 0, 0};
  // Destination in normalised device coordinates: x0, x1, y0, y1.
  float ndcRect[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
  // The centred fraction of the destination that receives the processed image; below 1 the
  // whole destination first receives a plain copy of the input.
  float regionX = 1.0f;
  float regionY = 1.0f;
  bool forceAlphaToOne = false;
  bool dither = false;
};

// The configuration of the post shader: a change of any field rebuilds it.
struct PostRenderKey {
  int32_t toneMap = -1;  // -1 until the first configuration
  int32_t filmGrainMode = 0;
  bool sharpen = false;
  bool bloom = false;
  bool curves = false;
  bool distortion = false;
  bool dither = false;
  bool clarity = false;
  bool highlightsShadows = false;

  bool operator==(const PostRenderKey&) const = default;
};

class PostRender : public SmartReferenceObject {
 public:
  PostRender();
  ~PostRender() override;
  PostRender(const PostRender&) = delete;
  PostRender& operator=(const PostRender&) = delete;

  // Renders one frame; nothing at all when params.input is null.
  virtual void render(const PostRenderParams& p_params, const PostEffect& p_effect);

  // Brings shaders and resources into line with the settings.
  void configure(const PostRenderParams& p_params, const PostEffect& p_effect);
  // The bloom passes; the texture to bind as "tBloom" (the black texture with bloom off).
  const cpr::Texture* renderBloom(const cpr::Texture& p_input, const PostEffect& p_effect);
  // Sets the corner positions and texture coordinates (4 x float4 each) and draws the quad.
  void drawQuad(uint16_t p_positions, uint16_t p_texCoords, float p_x0, float p_x1, float p_y0, float p_y1);
  void drawQuadInset(uint16_t p_positions, uint16_t p_texCoords, uint16_t p_inset, float p_x0, float p_x1,
                     float p_y0, float p_y1, float p_insetX, float p_insetY);

  // The switches of an effect and params, as configure computes them.
  static PostRenderKey computeKey(const PostRenderParams& p_params, const PostEffect& p_effect);

  // For tools and tests: the current key, whether the last configure rebuilt the post shader,
  // its defines, the streams of the last frame, the held dither and filter.
  const PostRenderKey& key() const { return m_key; }
  bool lastConfigureRebuilt() const { return m_rebuilt; }
  const ShaderDefines& postDefines() const { return m_postDefines; }
  const FilmGrainFrame& lastGrainFrame() const { return m_grain; }
  const Dither* dither() const { return m_dither.get(); }
  const LocalLaplacianFilter* localLaplacianFilter() const { return m_filter.get(); }
  bool hasDirtBuffers() const { return m_spriteIndices.valid() && m_quadTransforms.valid(); }

 private:
  enum PostParam : uint32_t {
    P_POSITIONS,
    P_TEXCOORDS,
    P_IN_TEXCOORDS,
    P_INPUT,
    P_BLOOM,
    P_SCALE,
    P_BIAS,
    P_SATURATION,
    P_SHARPNESS,
    P_SHARPEN_KERNEL,
    P_BLOOM_COLOR,
    P_VIGNETTE_ASPECT,
    P_VIGNETTE,
    P_CURVES,
    P_COUNT
  };
  // tInput, uPositions, uTexCoords of the blit and bloom shaders.
  enum QuadParam : uint32_t { Q_INPUT, Q_POSITIONS, Q_TEXCOORDS, Q_COUNT };

  void rebuildPostShader(const PostEffect& p_effect);
  void setMainUniforms(const PostRenderParams& p_params, const PostEffect& p_effect, const cpr::Texture* p_bloom);
  void drawDirt(const PostRenderParams& p_params, const PostEffect& p_effect);
  void createBloomTargets();

  SmartReference<ShaderResource> m_postShader;
  ShaderDefines m_postDefines;
  uint16_t m_postParams[P_COUNT] = {};
  bool m_postParamsFound = false;  // looked up at the program's first selection
  PostRenderKey m_key;
  bool m_rebuilt = false;

  SmartReference<ShaderResource> m_blitShader;
  uint16_t m_blitParams[Q_COUNT] = {};
  bool m_blitParamsFound = false;
  SmartReference<ShaderResource> m_bloomShader;
  uint16_t m_bloomParams[Q_COUNT] = {};
  bool m_bloomParamsFound = false;

  cpr::Buffer m_quadBuffer;
  cpr::VertexLayout m_quadLayout;
  cpr::Texture m_bloomTextures[2];
  cpr::Output m_bloomOutputs[2];
  SmartReference<TextureResource> m_blackTexture;

  SmartReference<TextureResource> m_dirtTexture;
  SmartReference<ShaderResource> m_grainQuadShader;
  cpr::BlendState m_dirtBlend;
  cpr::RasterState m_dirtRaster;
  cpr::Buffer m_spriteIndices;
  cpr::Buffer m_quadTransforms;

  SmartReference<Dither> m_dither;
  SmartReference<LocalLaplacianFilter> m_filter;
  FilmGrainFrame m_grain;
};

}  // namespace orvo
